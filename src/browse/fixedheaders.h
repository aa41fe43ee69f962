#pragma once
#include <cstddef>
#include <string>

namespace Norvander::Browse
{

/// Header lines that every request of a pool carries.
class FixedHeaders
{
public:
    size_t append(const char *line, size_t length);
    size_t append(const char *name, size_t nameLength, const char *value, size_t valueLength);

    const std::string &text() const { return _text; }
    bool hostGiven() const { return _host; }
    bool userAgentGiven() const { return _userAgent; }

    /// Whether a header line or name is the Host or the User-Agent header.
    static bool isHostLine(const char *line, size_t length);
    static bool isUserAgentLine(const char *line, size_t length);
    static bool isHostName(const char *name, size_t length);
    static bool isUserAgentName(const char *name, size_t length);

private:
    std::string _text;
    bool _host = false;
    bool _userAgent = false;
};

} // namespace Norvander::Browse
