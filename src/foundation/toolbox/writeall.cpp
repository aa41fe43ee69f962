/*
 * Repeats write, dropping the bytes already written from the front of the view until none are
 * left.
 */
#include "foundation/toolbox/writeall.h"

#include <unistd.h>

#include <cerrno>

namespace Norvander::Toolbox
{

bool writeAll(int fd, std::string_view text)
{
    while (!text.empty())
    {
        ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        // Zero also ends the loop, which could otherwise spin without progress.
        if (written <= 0) return false;
        text.remove_prefix(size_t(written));
    }
    return true;
}

} // namespace Norvander::Toolbox
