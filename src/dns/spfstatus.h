#pragma once
/*
 * SPF checks as the rest of the system runs them, and their outcome.
 *
 * An `SpfStatus` is a plain value: the result word ("pass", "fail",
 * "softfail", "neutral", "none", "temperror", "permerror"; only "pass" passes)
 * with the HELO name and sender the check was given. It comes either from the
 * resolver facade (`Resolver::spfstatus`, asynchronous, on the resolver's loop)
 * or from the blocking constructor, which runs the whole check on a private
 * loop of the calling thread: any thread may run one, and it blocks that
 * thread until the result is known (a name server that never answers holds it
 * for the resolver library's default timeout).
 *
 * Readers: with a sender holding "@" the identity checked was the sender
 * (smtp.mailfrom), else the HELO name (smtp.helo); the domain that DMARC
 * aligns is the part behind the first "@", or the HELO name.
 */
#include <string>

namespace Norvander::Dns
{

class Context;
class IpAddress;

class SpfStatus
{
public:
    /// Result "none"; a null text counts as empty.
    SpfStatus(const char *helo, const char *sender);
    /**
     * Runs a blocking check against the name servers of context. receiver is the
     * checking host (must not be null). A sender without "@" is checked as a
     * domain of its own.
     */
    SpfStatus(const Context &context, const char *receiver, const IpAddress &client, const char *helo,
              const char *sender);
    SpfStatus(const Context &context, const char *receiver, const IpAddress &client, std::string &&helo,
              std::string &&sender);
    virtual ~SpfStatus() = default;

    /// One complete check on a private loop; stores its result.
    void run(const Context &context, const char *receiver, const IpAddress &client);

    const char *result() const { return _result; }
    void result(const char *result) { _result = result; }
    const std::string &helo() const { return _helo; }
    /// As given: possibly empty, never the postmaster form the check used.
    const std::string &sender() const { return _sender; }
    /// Always empty from the checks here; shown only when not empty.
    const std::string &reason() const { return _reason; }

private:
    const char *_result;
    std::string _helo;
    std::string _sender;
    std::string _reason;
};

} // namespace Norvander::Dns
