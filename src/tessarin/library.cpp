/*
 * Loads a template from a shared object, resolves its symbols once, and runs its show_template
 * function for each rendering with the callback table and the handler as arguments.
 */
#include "tessarin/library.h"

#include "tessarin/callbacks.h"
#include "tessarin/handler.h"

#include <dlfcn.h>

#include <new>
#include <stdexcept>

namespace Tessarin::Internal
{

namespace
{

[[noreturn]] void loaderError()
{
    const char *text = dlerror();
    throw std::runtime_error(text != nullptr ? text : "cannot open the template library");
}

} // namespace

Library::Library(const char *name)
{
    dlerror();
    _handle = dlopen(name, RTLD_LAZY);
    if (_handle == nullptr) loaderError();
    try
    {
        void *function = dlsym(_handle, "show_template");
        if (function == nullptr) loaderError();
        _function = reinterpret_cast<Function>(function);
        if (const void *personalized = dlsym(_handle, "personalized"))
            _personalized = *static_cast<const int *>(personalized) != 0;
        // A failed lookup of the optional symbol leaves an error behind, which must not be
        // reported for the next one.
        dlerror();
        const void *mode = dlsym(_handle, "mode");
        if (mode == nullptr) loaderError();
        // Points into the loaded object, so it is valid only until dlclose; a null text keeps
        // "raw".
        if (const char *text = *static_cast<const char *const *>(mode)) _mode = text;
    }
    catch (...)
    {
        // The destructor does not run when a constructor throws.
        dlclose(_handle);
        throw;
    }
}

Library::~Library()
{
    dlclose(_handle);
}

void Library::process(Handler &handler) const
{
    // The table is never written through: C only reads it.
    _function(const_cast<tessa_rin_callbacks *>(&callbacks), &handler);
    if (handler.exhausted()) throw std::bad_alloc();
}

} // namespace Tessarin::Internal
