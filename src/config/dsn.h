#pragma once
#include <string>

namespace Config
{

class Proxy;

/// What delivery status notifications a message asks for unless its record says otherwise.
class Dsn
{
public:
    explicit Dsn(const Proxy &proxy);
    virtual ~Dsn() = default;

    const std::string &notify() const { return _notify; }
    const std::string &ret() const { return _ret; }

private:
    std::string _notify;
    std::string _ret;
};

} // namespace Config
