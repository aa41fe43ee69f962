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

Handle::Handle(const char *name, int flags) : handle(dlopen(name, flags)), named(name != nullptr), name(name) {}

Handle::~Handle()
{
    if (handle != nullptr) dlclose(handle);
}

Library::Library() : _handle(std::make_shared<Handle>(nullptr, openFlags())) {}

Library::Library(const char *name) : _handle(std::make_shared<Handle>(name, openFlags()))
{
    if (_handle->handle != nullptr) return;
    const char *report = dlerror();
    if (report != nullptr) _error = report;
}

namespace
{

std::shared_ptr<Handle> first(const char **versions, int flags)
{
    std::shared_ptr<Handle> handle;
    if (versions == nullptr) return handle;
    for (const char **name = versions; *name != nullptr; ++name)
    {
        // The failed attempt before it is replaced, which closes nothing.
        handle = std::make_shared<Handle>(*name, flags);
        if (handle->handle != nullptr) break;
    }
    return handle;
}

} // namespace

Library::Library(const char **versions) : _handle(first(versions, openFlags())) {}

Library::Library(const char **versions, Resident) : _handle(first(versions, openFlags() | RTLD_NODELETE)) {}

Library::Library(Library &&other) noexcept : _handle(std::move(other._handle)), _error(std::move(other._error)) {}

Library &Library::operator=(Library &&other) noexcept
{
    _handle = std::move(other._handle);
    _error = std::move(other._error);
    return *this;
}

Library::~Library() = default;

} // namespace Norvander::Dynamic
