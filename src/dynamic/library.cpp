#include "dynamic/library.h"

#include <dlfcn.h>

namespace Norvander::Dynamic
{

int openFlags()
{
#ifdef KESTROM_DEEPBIND
    // The library's own symbols win over same-named ones already in the process,
    // so two versions of one library (an OpenSSL linked by a plug-in) do not mix.
    return RTLD_NOW | RTLD_DEEPBIND;
#else
    return RTLD_NOW;
#endif
}

Handle::Handle(const char *name) : handle(dlopen(name, openFlags())), named(name != nullptr), name(name) {}

Handle::~Handle()
{
    if (handle != nullptr) dlclose(handle);
}

Library::Library() : _handle(std::make_shared<Handle>(nullptr)) {}

Library::Library(const char *name) : _handle(std::make_shared<Handle>(name))
{
    if (_handle->handle != nullptr) return;
    const char *report = dlerror();
    if (report != nullptr) _error = report;
}

Library::Library(const char **versions)
{
    if (versions == nullptr) return;
    for (const char **name = versions; *name != nullptr; ++name)
    {
        // The failed attempt before it is replaced, which closes nothing.
        _handle = std::make_shared<Handle>(*name);
        if (_handle->handle != nullptr) return;
    }
}

Library::Library(Library &&other) noexcept : _handle(std::move(other._handle)), _error(std::move(other._error)) {}

Library &Library::operator=(Library &&other) noexcept
{
    _handle = std::move(other._handle);
    _error = std::move(other._error);
    return *this;
}

Library::~Library() = default;

} // namespace Norvander::Dynamic
