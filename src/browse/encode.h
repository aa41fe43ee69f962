#pragma once
#include <cstddef>
#include <string>

namespace Norvander::Browse
{

/// Appends the url-encoded text: letters, digits and "-._~" stay, a space becomes "+", other bytes "%xx".
void encode(const char *text, size_t size, std::string &target);

} // namespace Norvander::Browse
