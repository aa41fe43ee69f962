/*
 * Writes the text around multipart bodies through a chain: line ends are converted, a final one is
 * ensured, and bytes are counted.
 */
#include "mime/epilogue.h"

#include "foundation/filter/forceend.h"
#include "foundation/filter/newlineconverter.h"
#include "mime/counter.h"
#include "mime/preamble.h"

namespace Norvander::Mime
{

namespace
{
uint64_t ended(const String &text, Filter::Result *result, bool persistent)
{
    // Empty text writes nothing, not even a line end.
    if (text.size == 0) return 0;
    Counter counter(result);
    {
        // Output is CR LF throughout, also for text that came with bare line feeds.
        Filter::ForceEnd end(&counter, "\r\n", 2);
        // Destroyed before `end`, and both before the total is read, so bytes written on closing
        // count.
        Filter::NewlineConverter converter(&end, "\r\n", 2, 0);
        converter.append(text.data, text.size, persistent);
    }
    return counter.total;
}
} // namespace

uint64_t Epilogue::encode(const Capabilities &, Filter::Result *result, bool persistent) const
{
    return ended(*this, result, persistent);
}

uint64_t Preamble::encode(const Capabilities &, Filter::Result *result, bool persistent) const
{
    return ended(*this, result, persistent);
}

} // namespace Norvander::Mime
