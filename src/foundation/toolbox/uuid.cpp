/*
 * Forwards to libuuid functions looked up at run time, all through one library handle that is
 * built at first use and kept.
 */
#include "foundation/toolbox/uuid.h"

#include "dynamic/function.h"
#include "dynamic/library.h"

namespace Norvander::Toolbox
{

namespace
{

const Dynamic::Library &library()
{
    static const char *versions[] = {"libuuid.so", "libuuid.so.1", "libuuid.so.1.3", "libuuid.so.1.3.0", nullptr};
    static Dynamic::Library uuid(versions);
    return uuid;
}

} // namespace

bool Uuid::valid()
{
    return library().valid();
}

void Uuid::generate(unsigned char *uuid)
{
    // Bound at the first call, so valid() needs no symbol. If binding throws, the static stays
    // unbuilt and the next call tries again.
    static Dynamic::Function<void(unsigned char *)> bound(library(), "uuid_generate");
    bound(uuid);
}

void Uuid::unparse(unsigned char *uuid, char *out)
{
    static Dynamic::Function<void(const unsigned char *, char *)> bound(library(), "uuid_unparse");
    bound(uuid, out);
}

} // namespace Norvander::Toolbox
