#pragma once
#include <map>
#include <string>

namespace Norvander::Toolbox
{

/**
 * A file of "key: value" or "key = value" lines. A ';' or '#' in the first
 * column starts a comment; the last occurrence of a key wins; values are taken
 * literally, without quotes, escapes or continuations. Errors are kept as text,
 * never thrown out of parse.
 */
class ConfigFile
{
public:
    ConfigFile() = default;
    /// Reads the file; only error() tells whether that worked.
    explicit ConfigFile(const std::string &filename);
    ConfigFile(const ConfigFile &) = default;
    ConfigFile &operator=(const ConfigFile &) = default;
    virtual ~ConfigFile() = default;

    /// All or nothing: on failure the earlier values stay and error() says why.
    bool parse(const std::string &filename);

    const std::map<std::string, std::string> &values() const { return _values; }
    const std::string &error() const { return _error; }
    bool exists(const std::string &key) const { return _values.count(key) != 0; }
    /// The value, or an empty string that lives for the whole program.
    const std::string &get(const std::string &key) const;
    const std::string &operator[](const std::string &key) const { return get(key); }

private:
    std::map<std::string, std::string> _values;
    std::string _error;
};

} // namespace Norvander::Toolbox
