#pragma once
#include <string>

namespace Config
{

/// Every key that takes a value, NULL-terminated: the option reader's table of variables.
extern const char **variables;
/// Every switch, NULL-terminated: set by its presence, in a file or the environment unless "0" or "false".
extern const char **booleans;

/// The text shown after a bad command line: every option, grouped by what it configures.
const std::string &usage();

} // namespace Config
