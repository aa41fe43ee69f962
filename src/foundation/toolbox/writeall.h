#pragma once
#include <string_view>

namespace Norvander::Toolbox
{

/**
 * Writes the whole text to the descriptor, again after a short write or EINTR; whether it all went. It neither
 * allocates nor locks, so a signal handler may call it.
 */
bool writeAll(int fd, std::string_view text);

} // namespace Norvander::Toolbox
