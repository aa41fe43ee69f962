#pragma once
#include <stdexcept>
#include <string>
#include <vector>

namespace Norvander::OpenSSL
{

/**
 * The exception of the OpenSSL layer. Made from an error code, it carries
 * OpenSSL's reason text; build it on the thread whose call failed, since the
 * error queue is per thread.
 */
class Exception : public std::runtime_error
{
public:
    explicit Exception(unsigned long code);
    explicit Exception(const char *message) : std::runtime_error(message) {}
};

/// Takes the calling thread's whole OpenSSL error queue: each code with its full error string, in order.
class Errors
{
public:
    Errors();
    virtual ~Errors() = default;

    const std::vector<unsigned long> &codes() const { return _codes; }
    const std::vector<std::string> &messages() const { return _messages; }

private:
    std::vector<unsigned long> _codes;
    std::vector<std::string> _messages;
};

} // namespace Norvander::OpenSSL
