#pragma once
/*
 * A private Postfix instance for the delivery driver: its own configuration and queue under the harness's
 * directory, no chroot, IPv4 on 127.0.0.1 only (so that the mail exchangers are not taken for itself), one smtp
 * transport per sending address spread by a random map, connection reuse, no TLS. The package's own service is
 * never touched.
 */
#include "common.h"

#include <sys/types.h>

#include <string>

namespace Bench
{

/// The running Postfix master (no child of the driver), for the deadline's handler; 0 when none runs.
extern volatile pid_t postfixMaster;

class Postfix
{
public:
    explicit Postfix(const std::string &dir);
    ~Postfix();

    void start(const Layout &cores);

    /// Queues the messages under the defer through sendmail, fourteen at a time; returns once all are deferred.
    void fill(size_t count, const Mix &mix);

    /// Lifts the defer and flushes the queue.
    void release();

    /// Takes mail for relay from 127.0.0.0/8 through its own smtpd on 127.0.0.1:25, the defer lifted; returns once
    /// the port answers.
    void listen();

private:
    size_t queued(const std::string &queue) const;
    void postfix(const std::string &command) const;
    void postconf(const std::string &setting) const;

    std::string _dir;
    std::string _transports;
    bool _started = false;
    bool _listening = false;
};

} // namespace Bench
