/*
 * Turns the callback that ends a lookup into plain strings and numbers that a test can compare
 * with literals. The success and error overloads all go through resolved() or failed(), which
 * count the call and store the name; the success overloads then append the data of the list as
 * values. The second half points a resolver at one name server and runs libev until the call count
 * in an outcome leaves zero. Recorder and loop share nothing but that outcome, so the query has to
 * be started on the resolver, with the recorder as its handler, before run() is called with the
 * recorder's outcome.
 */
#pragma once
// A handler that writes down its one callback as text, and a loop that runs a
// resolver until the callback has come.
#include "dns/aaaarecords.h"
#include "dns/arecords.h"
#include "dns/caarecords.h"
#include "dns/cnamerecords.h"
#include "dns/dkimrecords.h"
#include "dns/dmarcrecords.h"
#include "dns/exception.h"
#include "dns/handler.h"
#include "dns/hostname.h"
#include "dns/ipaddresses.h"
#include "dns/mxipaddresses.h"
#include "dns/mxrecords.h"
#include "dns/nsrecords.h"
#include "dns/resolver.h"
#include "dns/soarecords.h"
#include "dns/tlsarecord.h"
#include "dns/txtrecords.h"
#include "foundation/event/loop.h"

#include <ev.h>

#include <cstdio>

#include <string>
#include <vector>

namespace Lookup
{

// The Printable is a temporary that dies with the statement, so its text is copied into a string
// of its own.
inline std::string text(const DNS::Ip &ip)
{
    return std::string(DNS::Printable(ip));
}

/// The outcome: "how" is "resolved" or the overload of the error ("Exception", "Rcode", "Timeout").
struct Outcome
{
    // Counts successes and errors alike: 0 means that no callback came, 2 or more that the handler
    // was called again.
    int calls = 0;
    std::string how;
    // The subject of the query as text; queries with several parts join them with one blank, such
    // as "mail.test 25 tcp".
    std::string name;
    // Number of the error's type(); written by failed() only, so it stays -1 after a success.
    int kind = -1;
    std::string text;
    // One string per record in the order of the list, unsorted; stays empty after an error.
    std::vector<std::string> values;
};

// The lists arrive as rvalue references but are only read: what is kept is copied into strings, so
// the outcome stays valid after the callback returns. Nothing resets the outcome, so a recorder
// used for a second query would append to the values of the first.
class Recorder : public Norvander::Dns::Handler
{
public:
    Outcome outcome;

    void onResolved(const char *name, Norvander::Dns::IpAddresses &&list) override
    {
        resolved(name);
        for (size_t i = 0; i < list.size(); ++i)
            outcome.values.push_back(text(list[i]) + " " + std::to_string(list.ttl(i)));
    }
    void onResolved(const Norvander::Dns::IpAddress &address, Norvander::Dns::Hostname &&host) override
    {
        resolved(text(address).c_str());
        outcome.values.push_back(host.ascii());
    }
    void onResolved(const char *name, Norvander::Dns::MxIpAddresses &&list) override
    {
        resolved(name);
        for (const auto &entry : list)
            outcome.values.push_back(std::to_string(entry.preference()) + " " + entry.hostname() + " " + text(entry));
    }
    void onResolved(const char *name, Norvander::Dns::ARecords &&list) override
    {
        resolved(name);
        for (const auto &record : list)
            outcome.values.push_back(text(record.ip()));
    }
    void onResolved(const char *name, Norvander::Dns::AaaaRecords &&list) override
    {
        resolved(name);
        for (const auto &record : list)
            outcome.values.push_back(text(record.ip()));
    }
    void onResolved(const char *name, Norvander::Dns::MxRecords &&list) override
    {
        resolved(name);
        for (const auto &record : list)
            outcome.values.push_back(std::to_string(record.preference()) + " " + record.hostname());
    }
    // Both record types offer hostname(), so one template serves the two lists.
    void onResolved(const char *name, Norvander::Dns::NsRecords &&list) override { hosts(name, list); }
    void onResolved(const char *name, Norvander::Dns::CnameRecords &&list) override { hosts(name, list); }
    void onResolved(const char *name, Norvander::Dns::TxtRecords &&list) override
    {
        resolved(name);
        for (const auto &record : list)
            outcome.values.push_back(record.text());
    }
    void onResolved(const char *name, Norvander::Dns::SoaRecords &&list) override
    {
        resolved(name);
        for (const auto &r : list)
            outcome.values.push_back(r.nameserver() + " " + r.mailbox() + " " + std::to_string(r.serial()) + " " +
                                     std::to_string(r.refresh()) + " " + std::to_string(r.retry()) + " " +
                                     std::to_string(r.expire()) + " " + std::to_string(r.minimum()));
    }
    void onResolved(const char *name, Norvander::Dns::CaaRecords &&list) override
    {
        resolved(name);
        for (const auto &record : list)
            outcome.values.push_back(std::to_string(record.flags()) + " " + record.tag() + " " + record.value());
    }
    void onResolved(const char *domain, const char *selector, Norvander::Dns::DkimRecords &&list) override
    {
        resolved((std::string(domain) + " " + selector).c_str());
        for (const auto &record : list)
            outcome.values.push_back(record.version() + " " + record.key());
    }
    void onResolved(const char *domain, Norvander::Dns::DmarcRecords &&list) override
    {
        resolved(domain);
        for (const auto &record : list)
            outcome.values.push_back(std::to_string(record.policy()) + " " + std::to_string(record.percentage()));
    }

    void onResolved(const char *name, uint16_t port, const char *protocol, Norvander::Dns::TlsaRecords &&list) override
    {
        resolved(tlsa(name, port, protocol).c_str());
        for (const auto &record : list)
        {
            // Gives for instance "3 1 1 0aff": the three numbers, then the data as lowercase hex
            // without separators.
            std::string value = std::to_string(record.usage()) + " " + std::to_string(record.selector()) + " " +
                                std::to_string(record.matchingType()) + " ";
            // Two digits and the terminating zero that snprintf writes.
            char hex[3];
            for (size_t i = 0; i < record.size(); ++i)
            {
                // The width of two keeps a leading zero: byte 10 becomes "0a". With "a" the digits
                // of neighbouring bytes could no longer be told apart.
                snprintf(hex, sizeof hex, "%02x", record.data()[i]);
                value += hex;
            }
            outcome.values.push_back(value);
        }
    }

    // The label in this and the following overloads tells which overload was called. The static
    // type at the call decides that, so a derived error passed on as a plain Exception would be
    // noted as "Exception".
    void onError(const char *name, const Norvander::Dns::Exception &error) override
    {
        failed("Exception", name, error);
    }
    void onError(const char *name, const Norvander::Dns::RcodeException &error) override
    {
        failed("Rcode", name, error);
    }
    void onError(const char *name, const Norvander::Dns::TimeoutException &error) override
    {
        failed("Timeout", name, error);
    }
    void onError(const char *domain, const char *selector, const Norvander::Dns::Exception &error) override
    {
        failed("Exception", (std::string(domain) + " " + selector).c_str(), error);
    }
    void onError(const char *domain, const char *selector, const Norvander::Dns::RcodeException &error) override
    {
        failed("Rcode", (std::string(domain) + " " + selector).c_str(), error);
    }
    void onError(const char *domain, const char *selector, const Norvander::Dns::TimeoutException &error) override
    {
        failed("Timeout", (std::string(domain) + " " + selector).c_str(), error);
    }
    void onError(const Norvander::Dns::IpAddress &address, const Norvander::Dns::Exception &error) override
    {
        failed("Exception", text(address).c_str(), error);
    }
    void onError(const Norvander::Dns::IpAddress &address, const Norvander::Dns::RcodeException &error) override
    {
        failed("Rcode", text(address).c_str(), error);
    }
    void onError(const Norvander::Dns::IpAddress &address, const Norvander::Dns::TimeoutException &error) override
    {
        failed("Timeout", text(address).c_str(), error);
    }
    void onError(const char *name, uint16_t port, const char *protocol, const Norvander::Dns::Exception &error) override
    {
        failed("Exception", tlsa(name, port, protocol).c_str(), error);
    }
    void onError(const char *name, uint16_t port, const char *protocol,
                 const Norvander::Dns::RcodeException &error) override
    {
        failed("Rcode", tlsa(name, port, protocol).c_str(), error);
    }
    void onError(const char *name, uint16_t port, const char *protocol,
                 const Norvander::Dns::TimeoutException &error) override
    {
        failed("Timeout", tlsa(name, port, protocol).c_str(), error);
    }

protected:
    // Successes and errors both build the name here, so a test finds the same text whichever way
    // the query ends.
    static std::string tlsa(const char *name, uint16_t port, const char *protocol)
    {
        return std::string(name) + " " + std::to_string(port) + " " + protocol;
    }
    // Copies the name, so callers may pass c_str() of a temporary string. It must not be null,
    // since a std::string is assigned from it.
    void resolved(const char *name)
    {
        ++outcome.calls;
        outcome.how = "resolved";
        outcome.name = name;
    }
    // Takes the base class, so type() and what() are stored in the same way for all three kinds of
    // error.
    void failed(const char *how, const char *name, const Norvander::Dns::Exception &error)
    {
        ++outcome.calls;
        outcome.how = how;
        outcome.name = name;
        outcome.kind = static_cast<int>(error.type());
        outcome.text = error.what();
    }
    template <typename List> void hosts(const char *name, const List &list)
    {
        resolved(name);
        for (const auto &record : list)
            outcome.values.push_back(record.hostname());
    }
};

/// A resolver on a private loop, asking the given name server with short timeouts.
class Loop
{
public:
    explicit Loop(const char *server, bool partial = false) : resolver(&loop, false)
    {
        resolver.nameserver(DNS::Ip(server));
        resolver.timeout(1);
        resolver.interval(0.5);
        resolver.attempts(1);
        resolver.partial(partial);
    }

    /// Runs until the outcome has come (and a little longer, to see a second callback), at most 10 s.
    void run(const Outcome &outcome)
    {
        double deadline = ev_time() + 10;
        // One pass sleeps until there is something to handle and then returns, so the count and
        // the deadline are looked at between passes. Passing the deadline raises no error: calls
        // is still 0 then, and the test has to check it.
        while (outcome.calls == 0 && ev_time() < deadline)
            ev_run(loop.loop(), EVRUN_ONCE);
        // These passes do not block; they handle what is already pending, so a repeated callback
        // shows up as calls == 2.
        for (int i = 0; i < 3; ++i)
            ev_run(loop.loop(), EVRUN_NOWAIT);
    }

    // Must stay declared before the resolver, which gets its address on construction. Members are
    // destroyed in reverse order, so the resolver also goes before the loop it runs on.
    Norvander::Event::ThreadLoop loop;
    Norvander::Dns::Resolver resolver;
};

} // namespace Lookup
