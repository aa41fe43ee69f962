#pragma once
#include "dns/exception.h"

struct addrinfo;

namespace Norvander::Dns
{

/// A getaddrinfo or getnameinfo failure; the kind follows the code.
class GaiException : public Exception
{
public:
    /// Frees the list when one is given.
    explicit GaiException(int code, addrinfo *list = nullptr);

    int code() const { return _code; }
    Error type() const override;
    bool temporary() const override;
    bool nxdomain() const override;

private:
    int _code;
};

} // namespace Norvander::Dns
