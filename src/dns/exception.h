#pragma once
#include "dns/error.h"

#include <stdexcept>
#include <string>

namespace Norvander::Dns
{

/// A lookup error that carries its failure kind.
class Exception : public std::runtime_error
{
public:
    explicit Exception(Error kind) : std::runtime_error(describe(kind)), _kind(kind) {}
    Exception(const char *text, Error kind) : std::runtime_error(text), _kind(kind) {}
    Exception(const std::string &text, Error kind) : std::runtime_error(text), _kind(kind) {}
    virtual ~Exception() = default;

    const char *what() const noexcept override { return std::runtime_error::what(); }
    virtual Error type() const { return _kind; }
    virtual bool temporary() const { return false; }
    virtual bool nxdomain() const { return false; }

private:
    Error _kind;
};

/// A DNS response code as an error: SERVFAIL, FORMERR and REFUSED are temporary, NXDOMAIN is nxdomain.
class RcodeException : public Exception
{
public:
    explicit RcodeException(int rcode);

    int rcode() const { return _rcode; }
    bool temporary() const override;
    bool nxdomain() const override { return _rcode == 3; }

private:
    int _rcode;
};

class TimeoutException : public Exception
{
public:
    TimeoutException() : Exception("DNS request timeout", Error::Timeout) {}
    bool temporary() const override { return true; }
};

} // namespace Norvander::Dns
