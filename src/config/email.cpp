/*
 * Reads the delivery defaults: limits, retry schedule, sending addresses, smarthost and
 * notification settings. Values are either raised to a usable minimum or refused with an
 * exception, so a malformed retry schedule stops construction.
 */
#include "config/email.h"

#include "config/ipranges.h"
#include "config/proxy.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace Config
{

namespace
{

// Order and repeats are kept: "600,,1800" gives 600 and 1800, the empty piece being skipped.
std::vector<long> intervals(const std::string &text)
{
    std::vector<long> result;
    pieces(text,
           [&result](const char *piece, size_t length)
           {
               std::string item(piece, length);
               auto begin = item.find_first_not_of(" \t"), end = item.find_last_not_of(" \t");
               if (begin == std::string::npos) return;
               // For " 600 " begin is 1 and end is 3, so three characters remain.
               item = item.substr(begin, end - begin + 1);
               char *stop = nullptr;
               // strtol does not clear errno, and a leftover ERANGE would refuse a good number.
               errno = 0;
               long value = strtol(item.c_str(), &stop, 10);
               // The whole item must be a number: "10m" stops at the "m" and is refused.
               if (stop == item.c_str() || *stop != '\0' || errno == ERANGE)
                   throw std::runtime_error("non-numeric interval");
               if (value <= 0) throw std::runtime_error("interval must be higher than zero");
               result.push_back(value);
           });
    if (result.empty()) throw std::runtime_error("retry-interval needs at least one interval");
    return result;
}

} // namespace

Dsn::Dsn(const Proxy &proxy) : _notify(proxy.get("dsn-notify", "NEVER")), _ret(proxy.get("dsn-ret", "HDRS")) {}

// Returns and destinations are at least 1, so 0 becomes 1, whereas max-attempts keeps its 0.
Email::Email(const Proxy &proxy, const Identifier &identifier)
    : _maxDeliverTime(proxy.integer("max-delivertime", "86400")), _maxAttempts(proxy.integer("max-attempts", "0")),
      _maxReturns(std::max(proxy.integer("max-returns", "20"), 1L)),
      _maxDestinations(std::max(proxy.integer("max-destinations", "10"), 1L)),
      _intervals(Config::intervals(proxy.get("retry-interval", "600,600,1800,1800,3600,3600,7200"))),
      _validateEnvelope(proxy.strict("validate-envelope")), _validateRecipient(proxy.strict("validate-recipient")),
      _defaultIps(
          named("smtp-default-ips",
                [&proxy] {
                    // Three spellings of the option are accepted.
                    return DefaultIps(proxy.first({"smtp-default-ips", "smtp-defaultips", "smtp-defaultip"}, ""));
                })),
      _smarthost(proxy.get("smarthost")), _smarthostPort(proxy.integer("smarthost-port", "0")),
      _smarthostUsername(proxy.get("smarthost-username")), _smarthostPassword(proxy.get("smarthost-password")),
      _messageTracing(proxy.boolean("message-tracing", "false")), _dsn(proxy), _identifier(identifier)
{
    // An explicit 0 and a missing port both end up as 25, the standard SMTP port.
    if (_smarthostPort == 0) _smarthostPort = 25;
}

} // namespace Config
