#pragma once
#include "nosql/core.h"
#include "nosql/signer.h"

#include <memory>
#include <optional>
#include <set>
#include <string>

namespace DNS
{
class Context;
class LibEv;
} // namespace DNS

namespace Norvander::Browse
{
class Context;
}

namespace Norvander::NoSql::Detail
{

class Address;

/**
 * The loop-backed engines over the HTTP client, on the connection's loop: plain
 * HTTP stores (GET, PUT and DELETE of prefix + encoded key, the expiry on the first
 * line of the stored object, HTTP Basic credentials from the address) and S3
 * (path-style over https, Signature Version 4, the expiry in "x-amz-meta-expire",
 * one connection at a time). Credentials go only to a peer verified for its host.
 */
class HttpCore : public Core
{
public:
    /// Throws "invalid nosql address: ..." for an address it cannot use.
    HttpCore(Event::Loop *loop, Connection *connection, Monitor *monitor, const Address &address,
             const std::string &text);
    ~HttpCore() override;

    void start() override;
    bool threaded() const override { return false; }
    /// Aborts the requests under way; they are answered with failure.
    void close() override;

protected:
    void perform(Request &&request) override;

private:
    class Exchange;
    friend class Exchange;

    bool _s3;
    /// "https://host[:port]", the start of every URL.
    std::string _origin;
    /// The Host header of S3 requests, as it is signed.
    std::string _host;
    /// Up to the key, with a "/" at the end.
    std::string _prefix;
    /// The Authorization header of an HTTP store with credentials.
    std::string _basic;
    std::optional<Signer> _signer;
    /// Why nothing is sent, when something is wrong with the address.
    std::string _refusal;
    std::unique_ptr<DNS::LibEv> _binding;
    std::unique_ptr<DNS::Context> _resolver;
    std::unique_ptr<Browse::Context> _context;
    std::set<Exchange *> _exchanges;
};

} // namespace Norvander::NoSql::Detail
