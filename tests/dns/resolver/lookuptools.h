#pragma once
// Helpers of the resolver's network tests: a loop, a recording handler, and the
// text form of answers.
#include "dns/resolver/config.h"
#include "dns/resolver/context.h"
#include "dns/resolver/extractor.h"
#include "dns/resolver/handler.h"
#include "dns/resolver/libev.h"
#include "dns/resolver/message.h"
#include "dns/resolver/now.h"
#include "dns/resolver/record.h"

#include <ev.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Lookups
{

/// The answer section as texts, sorted, for comparison.
inline std::vector<std::string> describe(const DNS::Response &response)
{
    std::vector<std::string> result;
    for (size_t i = 0; i < response.records(ns_s_an); ++i)
    {
        DNS::Answer answer(response, i);
        const unsigned char *data = answer.data();
        switch (answer.type())
        {
        case DNS::TYPE_A:
        case DNS::TYPE_AAAA:
            result.push_back(std::string(DNS::Printable(DNS::extract(answer))));
            break;
        case DNS::TYPE_MX:
        {
            DNS::MX mx(answer);
            result.push_back(std::to_string(mx.preference()) + " " + mx.hostname());
            break;
        }
        case DNS::TYPE_PTR:
            result.push_back(DNS::PTR(answer).hostname());
            break;
        case DNS::TYPE_TXT:
        {
            std::string text;
            for (size_t at = 0; at < answer.size(); at += 1 + data[at])
                text.append(reinterpret_cast<const char *>(data + at + 1),
                            std::min<size_t>(data[at], answer.size() - at - 1));
            result.push_back(text);
            break;
        }
        case DNS::TYPE_TLSA:
        {
            std::string text =
                std::to_string(data[0]) + " " + std::to_string(data[1]) + " " + std::to_string(data[2]) + " ";
            char hex[3];
            for (size_t at = 3; at < answer.size(); ++at)
            {
                snprintf(hex, sizeof hex, "%02x", data[at]);
                text += hex;
            }
            result.push_back(text);
            break;
        }
        default:
            result.push_back("type " + std::to_string(answer.type()));
        }
    }
    std::sort(result.begin(), result.end());
    return result;
}

/// One outcome of a lookup, and when it came.
struct Outcome
{
    enum Kind
    {
        none,
        resolved,
        failure,
        timeout,
        cancelled
    } kind = none;
    int rcode = -1;
    double at = 0;
    std::vector<std::string> answers;
    int calls = 0;
};

/// Records the one callback of a lookup; an optional action runs inside it.
class Recorder : public DNS::Handler
{
public:
    void onResolved(const DNS::Operation *, const DNS::Response &response) override
    {
        set(Outcome::resolved, 0);
        outcome.answers = describe(response);
        outcome.rcode = response.rcode();
        act();
    }
    void onFailure(const DNS::Operation *, int rcode) override
    {
        set(Outcome::failure, rcode);
        act();
    }
    void onTimeout(const DNS::Operation *) override
    {
        set(Outcome::timeout, 2);
        act();
    }
    void onCancelled(const DNS::Operation *) override
    {
        set(Outcome::cancelled, -1);
        act();
    }

    Outcome outcome;
    std::function<void()> action;

private:
    void set(Outcome::Kind kind, int rcode)
    {
        outcome.kind = kind;
        outcome.rcode = rcode;
        outcome.at = DNS::Now();
        ++outcome.calls;
    }
    void act()
    {
        if (action) action();
    }
};

/// A private libev loop with the resolver's binding over it.
class Loop
{
public:
    Loop() : loop(ev_loop_new(0)), libev(loop) {}
    ~Loop() { ev_loop_destroy(loop); }

    /// Runs until the resolver has nothing left to do, at most `limit` seconds.
    bool run(double limit = 15)
    {
        ev_timer guard;
        ev_timer_init(
            &guard, [](struct ev_loop *loop, ev_timer *, int) { ev_break(loop, EVBREAK_ALL); }, limit, 0);
        ev_timer_start(loop, &guard);
        ev_unref(loop); // the guard alone does not keep the loop running
        ev_run(loop, 0);
        bool early = ev_is_active(&guard);
        ev_ref(loop);
        ev_timer_stop(loop, &guard);
        return early;
    }

    struct ev_loop *loop;
    DNS::LibEv libev;
};

inline std::shared_ptr<DNS::Config> config(std::vector<const char *> servers, size_t attempts = 2, double interval = 1,
                                           double timeout = 2)
{
    auto config = std::make_shared<DNS::Config>();
    for (const char *server : servers)
        config->addNameserver(DNS::Ip(server));
    config->attempts(attempts);
    config->interval(interval);
    config->timeout(timeout);
    return config;
}

/// A name no other test uses, so that the scripted server's log tells its queries apart.
inline std::string unique(const std::string &prefix)
{
    static int counter = 0;
    // The end mark keeps one name from being a prefix of another ("x1z", "x10z").
    return prefix + "-" + std::to_string(getpid()) + "x" + std::to_string(++counter) + "z";
}

} // namespace Lookups
