#pragma once
/*
 * libidn (IDNA 2003) for international domain names in the DNS layer, opened
 * on the first use of its accessor and not tried again when that failed.
 * Entry points bound on first call; output strings are the caller's, released
 * with free(). Any thread.
 */
#include "dynamic/entrypoint.h"

namespace Norvander::Dns::LibIDN
{

const Dynamic::Library &library();
bool valid();

// clang-format off
inline constexpr auto idna_to_ascii_8z = &Dynamic::Required<library, "idna_to_ascii_8z",
    int(const char *input, char **output, int flags)>::call;
inline constexpr auto idna_to_unicode_8z8z = &Dynamic::Required<library, "idna_to_unicode_8z8z",
    int(const char *input, char **output, int flags)>::call;
inline constexpr auto idna_strerror = &Dynamic::Required<library, "idna_strerror", const char *(int code)>::call;
// clang-format on

} // namespace Norvander::Dns::LibIDN
