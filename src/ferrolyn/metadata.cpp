#include "ferrolyn/metadata.h"

#include "ferrolyn/errors.h"
#include "ferrolyn/io.h"
#include "ferrolyn/rawinput.h"
#include "ferrolyn/splitheader.h"

#include <sys/types.h>

namespace Ferrolyn
{

Metadata::Metadata(const char *path)
{
    FP file(openfile(path));
    uint64_t offset = 0;
    for (;;)
    {
        try
        {
            SplitHeader header(file.get());
            ++_splits;
            uint64_t start = offset;
            offset += header.split;
            // A split size of 0 would count the same header for ever, one that wraps around an earlier one.
            if (offset <= start) return;
        }
        catch (const ReadError &)
        {
            if (_splits == 0) throw;
            return;
        }
        if (fseeko(file.get(), off_t(offset), SEEK_SET) != 0) return;
    }
}

} // namespace Ferrolyn
