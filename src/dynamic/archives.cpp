/*
 * Holds the process-wide objects for the run-time libraries, each a function-local static made on
 * first call, with concurrent first callers waiting for one construction.
 */
#include "dynamic/archives.h"

#include "dynamic/libraries.h"

namespace Ferrolyn
{

const Dynamic::Library &library()
{
    static const Dynamic::Library object(Dynamic::Versions::lz4);
    return object;
}

bool valid()
{
    // Asking already opens the library when nothing has before.
    return library().valid();
}

} // namespace Ferrolyn

namespace Norvander::Zip
{

Library::Library() : Dynamic::Library(Dynamic::Versions::zip) {}

const Library &library()
{
    static const Library object;
    return object;
}

} // namespace Norvander::Zip

namespace Norvander::Magic
{

LibMagic::LibMagic() : library(Dynamic::Versions::magic) {}

const LibMagic &library()
{
    static const LibMagic object;
    return object;
}

} // namespace Norvander::Magic
