#pragma once
/*
 * Secrets of the configuration hidden for display: the console shows the configuration file and the command line
 * is logged and reported with its arguments, and neither may give away a password. What is hidden is replaced, not
 * removed, so the reader still sees that a value was set.
 */
#include <string>

namespace Config
{

/**
 * Every user-info of an address becomes "xxxx:xxxx": after each "://", up to the last "@" before the next "://" or
 * the end of the line, so that a password holding an "@" is hidden whole and a list of addresses is masked address
 * by address. The login list of a "hardcoded://" address holds its passwords without any "@": everything after its
 * "://" up to the end of the line becomes "xxxx:xxxx".
 */
std::string masked(const std::string &text);

/// Whether the key names a password: it ends in "-password".
bool secret(const std::string &key);

/**
 * A configuration file's text as it may be shown: addresses masked as by masked(), and on every line that the file's
 * syntax reads as a setting of a secret key the value, when there is one, replaced by "xxxxxxxx". Everything else,
 * comments and blank lines included, stays as it is.
 */
std::string maskedFile(const std::string &text);

} // namespace Config
