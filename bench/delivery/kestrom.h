#pragma once
/*
 * The program with its broker as the delivery driver runs it: the connection policy as a global capacity rule, the
 * pool "single" (127.0.0.2 alone) for the one-address cases, an outbox filled while it is stopped, and each start
 * on the tested cores, counted in the system's CPU group. Persistent mixes use the harness's durable queues,
 * transient ones queues of their own ("...-transient"), neither durable nor persistent; mixes with classic delayed
 * and parking queues (the earlier declarations) have theirs too ("...-classic"), and so do those with a quorum outbox
 * ("...-quorum").
 */
#include "common.h"

#include <map>
#include <string>
#include <vector>

namespace Bench
{

class Kestrom
{
public:
    Kestrom(E2e::Harness &harness, const Layout &cores, const CpuGroup &group);
    ~Kestrom();

    /// The settings' rows for `E2e::Program::settings`: the policy for every pool, address and domain, TLS off.
    static std::vector<std::string> settings(const Policy &policy);

    /// A start of each kind declares its outbox and result queues, so that records can wait there for the next.
    void declare();

    /// Publishes the records of `count` messages into the mix's outbox (with confirms, several publishers at once).
    void fill(size_t count, const Mix &mix);

    /// Starts the program for the mix's kind of queues; `extra` options come last.
    void start(const Mix &mix, const std::vector<std::string> &extra = {});
    /// Stops it and drops the results it published.
    void stop();

    /**
     * With signing keys in the settings the SMTP workers sign every message they send, RSA work that fills a core
     * per worker: the next starts run one worker on each tested core, as `openssl speed -multi` runs one signer on
     * each, instead of the six of the other cases.
     */
    void signing(bool on) { _signing = on; }
    /// The "dkim" member of the records that fill() publishes, by sending domain; none when empty.
    void recordKeys(std::map<std::string, std::string> members) { _recordKeys = std::move(members); }

    E2e::Program &program() { return _program; }

private:
    static std::vector<std::string> queues(const Mix &mix);

    E2e::Harness &_harness;
    const Layout &_cores;
    const CpuGroup &_group;
    E2e::Program _program;
    /// The kind of queues of the last start.
    Mix _mix;
    bool _signing = false;
    std::map<std::string, std::string> _recordKeys;
};

} // namespace Bench
