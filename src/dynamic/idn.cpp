#include "dynamic/idn.h"

#include "dynamic/libraries.h"

namespace Norvander::Dns::LibIDN
{

const Dynamic::Library &library()
{
    static const Dynamic::Library object(Dynamic::Versions::idn);
    return object;
}

bool valid()
{
    return library().valid();
}

} // namespace Norvander::Dns::LibIDN
