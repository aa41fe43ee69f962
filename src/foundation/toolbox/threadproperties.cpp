#include "foundation/toolbox/threadproperties.h"

#include "dynamic/function.h"
#include "dynamic/library.h"

#include <pthread.h>

namespace Norvander::Toolbox
{

namespace
{

int setNameNative(pthread_t thread, const char *name)
{
    static Dynamic::Library process;
    // A missing symbol throws here; the static stays unbuilt and the next call tries again.
    static Dynamic::Function<int(pthread_t, const char *)> bound(process, "pthread_setname_np");
    return bound(thread, name);
}

} // namespace

bool ThreadProperties::setName(const char *name)
{
    try
    {
        return setNameNative(_thread->native_handle(), name) == 0;
    }
    catch (...)
    {
        return false;
    }
}

} // namespace Norvander::Toolbox
