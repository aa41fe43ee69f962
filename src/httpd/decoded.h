#pragma once
#include <cstddef>
#include <map>
#include <string>

namespace Norvander::Httpd
{

/**
 * Decoded name-value pairs ("+" a space, "%xx" a byte), ordered by bytes; a
 * repeated name keeps its first value. Base of Cookies and Variables.
 */
class Decoded
{
public:
    virtual ~Decoded() = default;
    /// One "name=value" text; without "=" it is ignored.
    void add(const char *pair, size_t size);
    void add(const char *name, size_t nameSize, const char *value, size_t valueSize);
    /// The value of exactly `name` (bytes compared), null when absent.
    const char *get(const char *name) const;
    const std::map<std::string, std::string> &map() const { return _map; }
    size_t size() const { return _map.size(); }
    static std::string decode(const char *text, size_t size);

private:
    std::map<std::string, std::string> _map;
};

} // namespace Norvander::Httpd
