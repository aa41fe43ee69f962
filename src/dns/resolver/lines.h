#pragma once
#include <cstddef>

namespace DNS
{

// Line routines of the resolv.conf and hosts readers; white space is what isspace accepts.

/// The length without trailing white space.
size_t linesize(const char *text, size_t length);
/// The number of leading white-space characters.
size_t whitesize(const char *text, size_t length);
/// The first white-space character, or null.
const char *findwhite(const char *text, size_t length);
/// 0 unless the line starts with the keyword (any case) and white space; else the length of both.
size_t check(const char *line, size_t length, const char *keyword);

} // namespace DNS
