#pragma once
#include <string>

namespace Config
{

/**
 * Makes the directory of a default path (the state and log directories of a
 * fresh machine) when it is missing: mode 0750, owned by the run-as user when
 * one is set, so that the server can write there after it switched to that
 * user. Only the last component is made; a process without root that may not
 * make it goes on without it. Configured paths never come here:
 * a path the administrator wrote that does not exist is a mistake to report.
 */
void defaultDirectory(const std::string &directory, const std::string &user);

} // namespace Config
