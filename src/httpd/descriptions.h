#pragma once
#include <cstddef>
#include <map>

namespace Norvander::Httpd
{

/// The reason phrases of status codes; one process-wide table, read without locks.
class Descriptions
{
public:
    static const Descriptions &instance();
    /// "Unknown" for a code not listed.
    const char *get(int code) const;

private:
    Descriptions();
    std::map<int, const char *> _phrases;
};

/// A time as "%a, %d %b %Y %H:%M:%S GMT".
class Timestamp
{
public:
    explicit Timestamp(double seconds);
    const char *c_str() const { return _text; }
    size_t size() const { return _size; }

private:
    char _text[100];
    size_t _size;
};

} // namespace Norvander::Httpd
