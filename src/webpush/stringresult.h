#pragma once
#include <cstddef>
#include <string>
#include <utility>

namespace Norvander::WebPush
{

/**
 * One byte string computed in a constructor: every step of the message
 * encryption and of the VAPID token is one, so a step is tested by itself and
 * the next step takes the former's bytes as they stand.
 */
class StringResult
{
public:
    StringResult(const StringResult &) = default;
    StringResult &operator=(const StringResult &) = default;
    virtual ~StringResult() = default;

    const std::string &str() const { return _bytes; }
    const char *data() const { return _bytes.data(); }
    size_t size() const { return _bytes.size(); }
    operator const std::string &() const { return _bytes; }

protected:
    StringResult() = default;
    explicit StringResult(std::string bytes) : _bytes(std::move(bytes)) {}

    std::string _bytes;
};

} // namespace Norvander::WebPush
