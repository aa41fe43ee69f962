#pragma once
/*
 * Setting a spool file aside: renamed into the fail directory under a name no
 * file there has, or left where it is without one, always with one warning that
 * names the file, where it went and why. The spool thread sets aside files it
 * refuses to read; the workers those whose records could not be made or queued.
 */
#include <optional>
#include <string>

namespace Spool
{

/**
 * Any thread. Moves the file at `path` to "<fail><name>.<ms>.<five digits>" (`time` in seconds since the epoch)
 * without replacing anything there, and logs the outcome with `why`. The new path, or none when the file stayed
 * (no fail directory, or the rename failed).
 */
std::optional<std::string> setAside(const std::string &path, const std::optional<std::string> &fail, double time,
                                    const std::string &why);

} // namespace Spool
