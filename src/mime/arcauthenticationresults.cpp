/*
 * Joins the instance prefix and the Authentication-Results grammar into one value, for parsing and
 * for writing. Both directions handle the prefix first and leave the rest to
 * AuthenticationResults. The encode overloads all end in write() and differ only in the sink, and
 * the line-length one puts a word wrapper in between.
 */
#include "mime/arcauthenticationresults.h"

#include "foundation/filter/wordwrap.h"
#include "mime/capabilities.h"

#include <string>

namespace Norvander::Mime
{

// The prefix base is declared first and so is built first; position is already set when the second
// base takes its start and size from it.
ArcAuthenticationResults::ArcAuthenticationResults(const char *data, size_t size)
    : ArcAuthenticationInstance(data, size), AuthenticationResults(data + position, size - position, true)
{
}

uint64_t ArcAuthenticationResults::write(Filter::Result *result, bool persistent) const
{
    uint64_t total = result->append("i=", 2, true);
    total += result->append(std::to_string(instance));
    total += result->append(";", 1, true);
    return total + AuthenticationResults::write(result, persistent);
}

uint64_t ArcAuthenticationResults::encode(const Capabilities &, Filter::Result *result, bool persistent) const
{
    return write(result, persistent);
}

uint64_t ArcAuthenticationResults::encode(const Capabilities &capabilities, Filter::LineLength *result,
                                          bool persistent) const
{
    Filter::WordWrap wrap(result, capabilities.lengths);
    uint64_t total = write(&wrap, persistent);
    // Must come after write(), so that text the wrapper still holds reaches result before the
    // wrapper is destroyed.
    wrap.flush();
    return total;
}

uint64_t ArcAuthenticationResults::encode(const Capabilities &, Filter::WordWrap *result, bool persistent) const
{
    return write(result, persistent);
}

} // namespace Norvander::Mime
