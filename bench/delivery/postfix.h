#pragma once
/*
 * A private Postfix instance for the delivery driver: its own configuration and queue under the harness's
 * directory, no chroot, IPv4 on 127.0.0.1 only (so that the mail exchangers are not taken for itself), one smtp
 * transport per sending address (spread by a random map, or the first alone), connection reuse, no TLS, its log in
 * a file. The package's own service is never touched.
 */
#include "common.h"

#include <sys/types.h>

#include <map>
#include <string>

namespace Bench
{

class Postfix
{
public:
    Postfix(const std::string &dir, const Policy &policy, size_t processes);
    ~Postfix();

    /// Starts the master on the tested cores; it and every daemon it starts count in `group`.
    void start(const Layout &cores, const CpuGroup &group);
    void stop();

    /**
     * Queues the messages of the mix under the defer; returns once all are deferred. The first fill of a mix goes
     * through sendmail (28 at a time); the queue it made is kept and restored for the next runs of the same
     * mix (copied back, names fixed with `postsuper -s`), which saves its slow intake; a restore that does not
     * give the same count is thrown away and the queue made again through sendmail.
     */
    void fill(size_t count, const Mix &mix);

    /// Lifts the defer and flushes the queue.
    void release();

    /// The settings that matter for the comparison, as main.cf has them ("name = value", one a line).
    std::string settings() const;
    /// Takes mail for relay from 127.0.0.0/8 through its own smtpd on 127.0.0.1:25, the defer lifted unless it is
    /// only to queue what comes in (`deliver` false); returns once the port answers.
    void listen(bool deliver = true);

private:
    size_t queued(const std::string &queue) const;
    /// The files of every queue, for a failure's text.
    std::string counts() const;
    void feed(size_t count, const Mix &mix);
    void postfix(const std::string &command) const;
    void postconf(const std::string &setting) const;

    std::string _dir;
    std::string _transports;
    std::string _randmap;
    std::string _settings;
    std::string _stashed;
    pid_t _master = 0;
    bool _started = false;
    bool _listening = false;
};

} // namespace Bench
