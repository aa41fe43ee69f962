#include "config/web.h"

#include "config/proxy.h"
#include "config/realpath.h"
#include "openssl/certificate.h"
#include "openssl/publickey.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace Config
{

namespace
{

// The key's bytes are wiped on every way out, so no copy of them stays behind in freed memory.
class Secret
{
public:
    explicit Secret(const std::string &path)
    {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        char buffer[4096];
        for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
            _text.append(buffer, size_t(got));
        explicit_bzero(buffer, sizeof buffer);
        close(fd);
    }
    Secret(const Secret &) = delete;
    Secret &operator=(const Secret &) = delete;
    ~Secret() { explicit_bzero(_text.data(), _text.size()); }

    const std::string &text() const { return _text; }

private:
    std::string _text;
};

std::unique_ptr<Norvander::OpenSSL::Certificate> certificate(const std::string &path)
{
    try
    {
        return std::make_unique<Norvander::OpenSSL::Certificate>(path.c_str());
    }
    catch (const std::exception &)
    {
        throw std::runtime_error("Invalid certificate " + path);
    }
}

std::unique_ptr<Norvander::OpenSSL::PrivateKey> key(const std::string &path)
{
    Secret secret(path);
    try
    {
        if (secret.text().empty()) throw std::runtime_error("empty");
        return std::make_unique<Norvander::OpenSSL::PrivateKey>(secret.text());
    }
    catch (const std::exception &)
    {
        throw std::runtime_error("Invalid RSA private key");
    }
}

} // namespace

Web::Web(const Proxy &proxy)
    : _ips(addresses(proxy, "www-ip", "0.0.0.0")), _ports(Config::ports(proxy, "www-port", "8485")),
      _securePorts(Config::ports(proxy, "www-secure-port", "")),
      _directory(proxy.get("www-dir", "/usr/share/kestrom/www/")), _auth(proxy.get("www-auth")),
      _loginless(_auth.empty() && proxy.get("www-password").empty()),
      _connections(std::max(1L, proxy.integer("www-connections", "100"))),
      _certificate(optionalPath(proxy, "www-certificate")), _privateKey(optionalPath(proxy, "www-privatekey")),
      _ciphers(Config::ciphers(proxy, "www-ciphers")), _cacheControl(proxy.get("www-cache-control")),
      _sameSite(proxy.get("www-samesite", "Strict")), _managementOnly(proxy.boolean("www-management-only", "false")),
      _url(proxy.get("www-url")), _renderEnabled(proxy.boolean("render-enabled", "true")),
      _renderUserAgent(proxy.get("render-useragent")),
      _log(proxy, "www", "{$ip} [{$date}] ({$authentication}) {$request}")
{
    // The fixed-list engine admits nobody whose password is empty, so without
    // either setting this list locks the console rather than opening it.
    if (_auth.empty())
    {
        // The list is split at commas and its entries lose blanks at the end: a password cut
        // there would let in its first part alone, and what follows a comma as another user.
        const std::string &password = proxy.get("www-password");
        if (password.find(',') != std::string::npos || (!password.empty() && password.back() == ' '))
            throw std::runtime_error("www-password may not contain a comma or end in a blank");
        _auth = "hardcoded://kestrom:" + password;
    }

    std::unique_ptr<Norvander::OpenSSL::Certificate> loaded;
    std::unique_ptr<Norvander::OpenSSL::PrivateKey> secret;
    if (!_certificate.empty()) loaded = Config::certificate(_certificate);
    if (!_privateKey.empty()) secret = key(_privateKey);
    if (loaded && secret && !_securePorts.empty() && !loaded->matches(*secret))
        throw std::runtime_error("Web certificate does not match private key");
}

} // namespace Config
