#include "dynamic/xml.h"

#include "dynamic/libraries.h"

#include <dlfcn.h>

#include <mutex>
#include <stdexcept>

namespace Norvander::XML
{

const Dynamic::Library library(Dynamic::Versions::xml2);

const Dynamic::Library &accessor()
{
    return library;
}

void initialize()
{
    static const Dynamic::Function<void()> func(library, "xmlInitParser");
    static std::once_flag once;
    std::call_once(once, [] { func(); });
}

bool available()
{
    if (!library.valid()) return false;
    initialize();
    return true;
}

void free(void *pointer)
{
    using Free = void (*)(void *);
    // Bound once: a library without __xmlFree exports the deallocator as the variable xmlFree.
    static const Free *deallocator = []() -> const Free *
    {
        try
        {
            static const Dynamic::Function<Free *()> func(library, "__xmlFree");
            return func();
        }
        catch (const std::runtime_error &)
        {
            if (!library.valid()) return nullptr;
            return static_cast<const Free *>(dlsym(library.handle(), "xmlFree"));
        }
    }();
    // Without libxml2 nothing can have been allocated by it.
    if (deallocator != nullptr && *deallocator != nullptr) (*deallocator)(pointer);
}

} // namespace Norvander::XML
