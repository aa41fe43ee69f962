/*
 * Forwards calls to libidn functions that are looked up by name at run time. Each wrapper keeps
 * its bound function in a static local, and all of them share the one library object.
 */
#include "dns/libidn.h"

#include "dynamic/function.h"

namespace Norvander::Dns
{

const Norvander::Dynamic::Library &LibIDN::library()
{
    static const char *versions[] = {"libidn.so",         "libidn.so.11",      "libidn.so.12",     "libidn.so.12.6.5",
                                     "libidn.so.12.6.3",  "libidn.so.12.6",    "libidn.so.12",     "libidn.so.11.6.16",
                                     "libidn.so.11.6.15", "libidn.so.11.6.11", "libidn.so.11.6.6", nullptr};
    // Static locals are initialised once, even when several threads arrive together. If an
    // initialiser throws, the next call tries it again.
    static const Norvander::Dynamic::Library library(versions);
    return library;
}

int LibIDN::idna_to_unicode_8z8z(const char *input, char **output, int flags)
{
    // decltype takes only the signature from idna.h and does not evaluate the name, so this line
    // needs no link-time reference to libidn.
    static const Norvander::Dynamic::Function<decltype(::idna_to_unicode_8z8z)> function(library(),
                                                                                         "idna_to_unicode_8z8z");
    return function(input, output, flags);
}

int LibIDN::idna_to_ascii_8z(const char *input, char **output, int flags)
{
    static const Norvander::Dynamic::Function<decltype(::idna_to_ascii_8z)> function(library(), "idna_to_ascii_8z");
    return function(input, output, flags);
}

const char *LibIDN::idna_strerror(Idna_rc rc)
{
    static const Norvander::Dynamic::Function<decltype(::idna_strerror)> function(library(), "idna_strerror");
    return function(rc);
}

} // namespace Norvander::Dns
