/*
 * Hides secrets in configuration text one line at a time. Both public maskers hand a per-line
 * function to the same splitter, which puts the line ends back. The file variant first looks for
 * the setting of a secret key and passes any other line on to the address masking. That masking
 * walks from one "://" to the next, copies what lies between and writes a fixed text for the
 * login, so the length of a password does not show either.
 */
#include "config/masking.h"

#include <strings.h>

#include <cctype>

namespace Config
{

namespace
{

const std::string hardcoded = "hardcoded";

/// Whether the "://" at `scheme` ends the scheme of a fixed login list.
bool loginlist(const std::string &text, size_t scheme)
{
    // Both sizes are unsigned, so without this check the subtraction below would wrap.
    if (scheme < hardcoded.size()) return false;
    const size_t start = scheme - hardcoded.size();
    if (strncasecmp(text.c_str() + start, hardcoded.c_str(), hardcoded.size()) != 0) return false;
    return start == 0 || std::isalnum(static_cast<unsigned char>(text[start - 1])) == 0;
}

/// The user-info masking of masked() on one line.
std::string line(const std::string &text)
{
    std::string result;
    size_t done = 0;
    for (size_t scheme = text.find("://"); scheme != std::string::npos; scheme = text.find("://", done))
    {
        const size_t start = scheme + 3;
        result.append(text, done, start - done);
        if (loginlist(text, scheme))
        {
            if (start < text.size()) result += "xxxx:xxxx";
            return result;
        }
        size_t end = text.find("://", start);
        if (end == std::string::npos) end = text.size();
        const size_t at = end > start ? text.rfind('@', end - 1) : std::string::npos;
        // rfind searches back past start, so an "@" that belongs to an earlier address has to be
        // ruled out here.
        if (at != std::string::npos && at >= start)
        {
            result += "xxxx:xxxx";
            done = at;
        }
        else
            done = start;
    }
    result.append(text, done);
    return result;
}

/// Splits the text into lines, changes each by `change` and joins them again with the same line ends.
template <typename Change> std::string lines(const std::string &text, Change change)
{
    std::string result;
    result.reserve(text.size());
    // With <= the text after a final newline counts as an empty last line: "a\n" gives "a" and "",
    // joined to "a\n" again.
    for (size_t start = 0; start <= text.size();)
    {
        size_t end = text.find('\n', start);
        const bool last = end == std::string::npos;
        if (last) end = text.size();
        result += change(text.substr(start, end - start));
        if (last) break;
        result += '\n';
        start = end + 1;
    }
    return result;
}

/// Where the value of a secret key's setting starts on the line; npos for any other line.
size_t secretValue(const std::string &text)
{
    size_t position = text.find_first_not_of(" \t");
    if (position == std::string::npos) return std::string::npos;
    const size_t key = position;
    position = text.find_first_of(" \t:=", key);
    // A line that starts with a separator has no key.
    if (position == std::string::npos || position == key) return std::string::npos;
    const std::string name = text.substr(key, position - key);
    position = text.find_first_not_of(" \t", position);
    if (position == std::string::npos || (text[position] != ':' && text[position] != '=')) return std::string::npos;
    if (!secret(name)) return std::string::npos;
    return text.find_first_not_of(" \t", position + 1);
}

} // namespace

std::string masked(const std::string &text)
{
    return lines(text, line);
}

bool secret(const std::string &key)
{
    static const std::string suffix = "-password";
    return key.size() >= suffix.size() && key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string maskedFile(const std::string &text)
{
    return lines(text,
                 [](const std::string &text)
                 {
                     const size_t value = secretValue(text);
                     if (value == std::string::npos) return line(text);
                     // Key, separator and blanks stay; the rest of the line goes, including
                     // anything written behind the value.
                     return text.substr(0, value) + "xxxxxxxx";
                 });
}

} // namespace Config
