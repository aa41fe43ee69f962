#pragma once
#include <cstddef>
#include <string>

namespace Norvander::Browse
{

/// Url-decoding of query and form texts: "+" is a space, "%" and two characters one byte.
std::string decode(const char *text, size_t size);

/// Url-encoding: letters, digits and "-._~" stay, a space becomes "+", other bytes "%xx" (lower case).
void encode(const char *text, size_t size, std::string &target);

} // namespace Norvander::Browse
