#pragma once
#include "dynamic/library.h"

#include <idna.h>

namespace Norvander::Dns
{

/**
 * libidn, opened on first use from a list of file names and kept for the life of
 * the process; each entry point is bound on its first call and throws
 * "Method <name> not found ..." when the library or the symbol is missing.
 * Safe to call from any thread.
 */
class LibIDN
{
public:
    static const Norvander::Dynamic::Library &library();
    static bool valid() { return library().valid(); }

    static int idna_to_unicode_8z8z(const char *input, char **output, int flags);
    static int idna_to_ascii_8z(const char *input, char **output, int flags);
    static const char *idna_strerror(Idna_rc rc);
};

} // namespace Norvander::Dns
