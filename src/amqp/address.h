#pragma once
#include "amqp/login.h"
#include <cstdint>
#include <map>
#include <string>
#include <strings.h>

namespace AMQP
{

/// Orders option names without regard to ASCII case.
struct icasecmp
{
    bool operator()(const std::string &a, const std::string &b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

/**
 * A broker URL, amqp://user:password@host:port/vhost?name=value&..., taken byte for byte (nothing is
 * percent-decoded). An address without a login part gets the process-wide default login, which starts
 * as the broker's factory account and can be changed with `setDefaultLogin` before addresses are parsed.
 *
 * The text form `str()` carries the password, for handing the address on; every log line and error
 * text uses `safe()`, which leaves the password out.
 */
class Address
{
    bool _secure = false;
    Login _login;
    std::string _hostname;
    uint16_t _port = 5672;
    std::string _vhost = "/";
    std::map<std::string, std::string, icasecmp> _options;

    void parse(const char *data, const char *end);
    std::string text(bool password) const;

public:
    /// Throws std::runtime_error when the text starts with neither "amqp://" nor "amqps://".
    Address(const char *data, size_t size);
    explicit Address(const char *text);
    explicit Address(const std::string &text) : Address(text.data(), text.size()) {}
    Address(const Address &) = default;
    Address &operator=(const Address &) = default;
    virtual ~Address() = default;

    /// The login of addresses that carry none; not thread-safe against concurrent parsing.
    static const Login &defaultLogin();
    static void setDefaultLogin(const Login &login);

    bool secure() const { return _secure; }
    const Login &login() const { return _login; }
    const std::string &hostname() const { return _hostname; }
    uint16_t port() const { return _port; }
    const std::string &vhost() const { return _vhost; }
    const std::map<std::string, std::string, icasecmp> &options() const { return _options; }

    /// The stored text, or null when absent; the pointer lives as long as the address is unchanged.
    const char *option(const char *name) const;
    /// The option read as atoll reads it, or `fallback` when absent.
    long long option(const char *name, long long fallback) const;

    /// The full text form, password included: only for passing the address on, never for logs.
    std::string str() const { return text(true); }
    operator std::string() const { return str(); }
    /// The text form without the password ("user@host..."), for log lines and error texts.
    std::string safe() const { return text(false); }
};

} // namespace AMQP
