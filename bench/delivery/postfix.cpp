/*
 * Sets up a private Postfix instance and drives it through Postfix's own commands and the files of
 * its spool. The constructor writes the configuration with the sending transports deferred, and
 * start() launches the master. From there either fill() queues messages and release() lets them
 * go, or listen() opens the SMTP port; these three edit the configuration and reload it, so they
 * belong between start() and stop(). A filled queue is kept as a copy, and `_stashed` names the
 * mix it holds.
 */
#include "postfix.h"

#include "fixtures/command.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace Bench
{

namespace
{
/// How long one fill through sendmail may take before the driver gives up on it.
constexpr double feedSeconds = 900;
} // namespace

Postfix::Postfix(const std::string &dir, const Policy &policy, size_t processes) : _dir(dir)
{
    // its daemons run as the postfix user, which must pass through the harness's private directory
    std::filesystem::permissions(std::filesystem::path(_dir).parent_path(),
                                 std::filesystem::perms::others_exec | std::filesystem::perms::group_exec,
                                 std::filesystem::perm_options::add);
    std::filesystem::create_directories(_dir + "/etc");
    std::filesystem::create_directories(_dir + "/spool");
    std::filesystem::create_directories(_dir + "/data");
    // Postfix's daemons keep their own data here under the mail_owner account, so a directory left
    // to root would not be writable for them.
    Fixtures::run("chown postfix '" + _dir + "/data'");
    // The columns after name and type are private, unprivileged, chroot, wakeup and process limit,
    // then the command. The "n" in the chroot column keeps the daemons out of a chroot, and a "-"
    // as the limit takes default_process_limit, set below from `processes`.
    std::string master = "pickup unix n - n 60 1 pickup\n"
                         "cleanup unix n - n - 0 cleanup\n"
                         "qmgr unix n - n 300 1 qmgr\n"
                         "rewrite unix - - n - - trivial-rewrite\n"
                         "bounce unix - - n - 0 bounce\n"
                         "defer unix - - n - 0 bounce\n"
                         "trace unix - - n - 0 bounce\n"
                         "verify unix - - n - 1 verify\n"
                         "flush unix n - n 1000? 0 flush\n"
                         "proxymap unix - - n - - proxymap\n"
                         "smtp unix - - n - - smtp\n"
                         "relay unix - - n - - smtp\n"
                         "showq unix n - n - - showq\n"
                         "error unix - - n - - error\n"
                         "retry unix - - n - - error\n"
                         "discard unix - - n - - discard\n"
                         "local unix - n n - - local\n"
                         "anvil unix - - n - 1 anvil\n"
                         "scache unix - - n - 1 scache\n"
                         "postlog unix-dgram n - n - 1 postlogd\n";
    for (const std::string &source : E2e::sources)
    {
        // The part after the last dot names the transport: an address ending in ".2" gives
        // "smtp2". The addresses must therefore differ in their last number, or two services would
        // share a name.
        std::string name = "smtp" + source.substr(source.rfind('.') + 1);
        master += name + " unix - - n - - smtp -o smtp_bind_address=" + source + "\n";
        // The colon with nothing behind it names a transport without a next hop, so the
        // recipient's domain still decides where the mail goes; two addresses give
        // "smtp2:,smtp3:".
        _randmap += (_randmap.empty() ? "" : ",") + name + ":";
        _transports += (_transports.empty() ? "" : " ") + name;
    }
    Fixtures::writeFile(_dir + "/etc/master.cf", master);
    std::string limit = std::to_string(policy.concurrency);
    // the comparison's settings: the transports smtp2-smtp5 take the default_ limits, the smtp client its own
    _settings = "default_destination_concurrency_limit = " + limit +
                "\n"
                "smtp_destination_concurrency_limit = " +
                limit +
                "\n"
                "initial_destination_concurrency = " +
                limit +
                "\n"
                "default_process_limit = " +
                std::to_string(processes) +
                "\n"
                "smtp_connection_cache_on_demand = yes\n"
                "smtp_connection_cache_destinations = static:all\n"
                "smtp_connection_reuse_count_limit = " +
                std::to_string(policy.reuse) +
                "\n"
                "smtp_connection_cache_time_limit = " +
                std::to_string(policy.idle) +
                "s\n"
                "default_destination_rate_delay = 0s\n"
                "smtp_tls_security_level = none\n"
                "maillog_file = " +
                _dir + "/maillog\n";
    // The transports start out deferred, so what is queued stays until the defer is lifted. Empty
    // mydestination and local maps leave no domain to local delivery. Postfix accepts a
    // maillog_file only below one of the listed prefixes, so `_dir` must lie under /tmp or /var.
    // Without a random map, mail takes smtp2.
    Fixtures::writeFile(_dir + "/etc/main.cf", "compatibility_level = 3.6\n"
                                               "queue_directory = " +
                                                   _dir +
                                                   "/spool\n"
                                                   "data_directory = " +
                                                   _dir +
                                                   "/data\n"
                                                   "mail_owner = postfix\n"
                                                   "setgid_group = postdrop\n"
                                                   "inet_protocols = ipv4\n"
                                                   "inet_interfaces = 127.0.0.1\n"
                                                   "myhostname = postfix.e2e.test\n"
                                                   "mydestination =\n"
                                                   "local_recipient_maps =\n"
                                                   "alias_maps =\n"
                                                   "alias_database =\n"
                                                   "relayhost =\n"
                                                   "maillog_file_prefixes = /tmp, /var\n"
                                                   // intake is not timed: the fill must not wait for the queue
                                                   // manager
                                                   "in_flow_delay = 0s\n"
                                                   "default_transport = smtp2\n"
                                                   "defer_transports = " +
                                                   _transports + "\n" + _settings);
}

Postfix::~Postfix()
{
    // An exception that left a destructor would end the whole driver, so a failing stop is
    // reported here instead.
    try
    {
        stop();
    }
    catch (const std::exception &failure)
    {
        fprintf(stderr, "postfix: %s\n", failure.what());
    }
}

void Postfix::start(const Layout &cores, const CpuGroup &group)
{
    // A child inherits the affinity of the thread that forks it, so the caller moves to the tested
    // cores just for the start, which hands them to the master and its daemons, and then goes over
    // to the others.
    sched_setaffinity(0, sizeof cores.tested, &cores.tested);
    postfix("start");
    sched_setaffinity(0, sizeof cores.rest, &cores.rest);
    // its master is no child of ours: it is ended by pid, also by the supervisor at the deadline
    std::string pid = Fixtures::readFile(_dir + "/spool/pid/master.pid");
    // Postfix pads the number in master.pid with leading blanks.
    _master = pid_t(std::stol(pid.substr(pid.find_first_not_of(' '))));
    Leftover::process(_master);
    // the daemons it starts from now on are born in the group
    group.add(_master);
}

void Postfix::stop()
{
    // Makes a second call harmless, such as the destructor's after an explicit stop().
    if (_master <= 0) return;
    postfix("stop");
    // The master is not a child and cannot be waited for; signal 0 merely asks whether the pid
    // still exists. A master that outlasts the 30 s is killed.
    if (!E2e::waitFor([this] { return kill(_master, 0) != 0; }, 30)) kill(_master, SIGKILL);
    Leftover::ended(_master);
    // Cleared because the system may give the pid to another process later, which a further stop()
    // must not signal.
    _master = 0;
}

void Postfix::fill(size_t count, const Mix &mix)
{
    // An earlier release() or listen() may have lifted the defer, so it is set again before
    // messages arrive; otherwise they would go out during the fill.
    postconf("defer_transports = " + _transports);
    // With more than one sending address the random map picks a transport, as in
    // "randmap:{smtp2:,smtp3:}"; with one the setting is emptied and default_transport applies.
    postconf("sender_dependent_default_transport_maps = " + (mix.ips > 1 ? "randmap:{" + _randmap + "}" : ""));
    postfix("reload");
    // The number of sending addresses is not part of the key: the transport comes from the
    // configuration when the queue manager handles a message, not from the queue file, so one copy
    // serves different values of `ips`.
    std::string key = std::to_string(count) + " " + std::to_string(mix.bytes) + " " + std::to_string(mix.domains);
    std::string stash = _dir + "/stash";
    auto settled = [&](double seconds)
    {
        // The count must match exactly, and empty active and incoming queues show that no message
        // is still on its way to deferred. Messages left over from an earlier run thus make a
        // restore fail rather than skew the measurement.
        return E2e::waitFor(
            [&] { return queued("deferred") == count && queued("active") == 0 && queued("incoming") == 0; }, seconds);
    };
    if (_stashed == key)
    {
        // The trailing "/." copies what the directory holds, not the directory itself. A queue
        // file's name is tied to its inode number, which a copy changes, so postsuper -s has to
        // rename the files.
        Fixtures::run("cp -a '" + stash + "/.' '" + _dir + "/spool/deferred/' && /usr/sbin/postsuper -c '" + _dir +
                      "/etc' -s 2>&1");
        if (settled(60)) return;
        // a restore that lost or kept a message is thrown away: the queue is made again through sendmail
        fprintf(stderr, "postfix: the restored queue holds %s; filled through sendmail again\n", counts().c_str());
        Fixtures::run("/usr/sbin/postsuper -c '" + _dir + "/etc' -d ALL 2>&1");
        if (!E2e::waitFor([&] { return queued("deferred") + queued("active") + queued("incoming") == 0; }, 60))
            throw std::runtime_error("postfix: its queue does not empty: " + counts());
    }
    // An old copy has to go first: cp -a onto an existing directory would put the new one inside
    // it, as stash/deferred.
    std::filesystem::remove_all(stash);
    // Forgotten before the feeding starts, so that a fill that throws leaves no key for a copy
    // that is gone.
    _stashed.clear();
    feed(count, mix);
    if (!settled(300))
        throw std::runtime_error("postfix: " + std::to_string(count) + " messages fed, in 300 s the queue holds " +
                                 counts());
    // Copied while the transports are still deferred, since release() will drain the original. The
    // key is set last, once the copy is there.
    Fixtures::run("cp -a '" + _dir + "/spool/deferred' '" + stash + "'");
    _stashed = key;
}

std::string Postfix::counts() const
{
    // Maildrop, hold and corrupt are listed too, though fill() does not wait on them: a message
    // missing from deferred may be sitting there.
    std::string text;
    for (const char *queue : {"maildrop", "incoming", "active", "deferred", "hold", "corrupt"})
        text += (text.empty() ? "" : ", ") + std::to_string(queued(queue)) + " " + queue;
    return text;
}

void Postfix::feed(size_t count, const Mix &mix)
{
    std::string messages = _dir + "/messages";
    std::filesystem::create_directories(messages);
    std::string list;
    for (size_t index = 0; index < count; ++index)
    {
        std::string file = messages + "/" + std::to_string(index);
        Fixtures::writeFile(file, message(index, mix));
        // Three words a line, which xargs -n 3 hands to the inner shell as $0 (sender), $1
        // (recipient) and $2 (file). xargs splits at blanks and quotes, so none of them may
        // contain any.
        list += "s@" + domainOf(index, mix) + " " + recipientOf(index, mix) + " " + file + "\n";
    }
    Fixtures::writeFile(_dir + "/list", list);
    // exec puts xargs in the shell's place, so the status waited for below is its own; xargs
    // returns non-zero if one of the sendmails fails.
    std::string command = "exec xargs -P 28 -n 3 sh -c '/usr/sbin/sendmail -C " + _dir +
                          "/etc -f \"$0\" -- \"$1\" < \"$2\"' < " + _dir + "/list";
    // its own process group, so that the deadline ends the sendmails it runs with it
    pid_t parent = getpid();
    pid_t feeder = fork();
    if (feeder < 0) throw std::runtime_error("cannot fork the feeder");
    if (feeder == 0)
    {
        // Done in the child here and again by the parent after the fork: whichever runs first, the
        // group exists before either relies on it.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers a parent that ends after prctl; one that ended before shows as a
        // changed parent pid, and the child leaves by itself.
        if (getppid() != parent) _exit(126);
        int output = open((_dir + "/feed.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(output, 1);
        dup2(output, 2);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
        // Reached when the exec failed. _exit skips the exit handlers and stdio buffers inherited
        // from the driver, which would otherwise run or be written twice.
        _exit(127);
    }
    setpgid(feeder, feeder);
    // A negative pid stands for the process group, as kill() takes it, so xargs and its sendmails
    // are covered together.
    Leftover::process(-feeder);
    int status = 0;
    bool ended = E2e::waitFor([&] { return waitpid(feeder, &status, WNOHANG) == feeder; }, feedSeconds);
    if (!ended)
    {
        // The whole group is killed, then the feeder is reaped so that it does not remain as a
        // zombie.
        kill(-feeder, SIGKILL);
        waitpid(feeder, &status, 0);
    }
    Leftover::ended(-feeder);
    // By now sendmail has read the files into the queue, or the fill has failed; neither needs
    // them further.
    std::filesystem::remove_all(messages);
    if (!ended) throw std::runtime_error("postfix: sendmail did not queue the messages in time");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("postfix: sendmail failed (" + _dir + "/feed.log)");
}

void Postfix::release()
{
    // The order matters: a flush before the reload would meet the old defer, and the messages
    // would go straight back to deferred.
    postconf("defer_transports =");
    postfix("reload");
    Fixtures::run("/usr/sbin/postqueue -c " + _dir + "/etc -f");
}

void Postfix::listen(bool deliver)
{
    // The smtpd line is appended to master.cf once; a second call would otherwise define the same
    // service twice.
    if (!_listening)
    {
        Fixtures::writeFile(_dir + "/etc/master.cf",
                            Fixtures::readFile(_dir + "/etc/master.cf") + "127.0.0.1:25 inet n - n - - smtpd\n");
        _listening = true;
    }
    postconf("mynetworks = 127.0.0.0/8");
    // With `deliver` false the defer stays as the constructor or the last call left it, so the
    // incoming mail waits in the queue.
    if (deliver) postconf("defer_transports =");
    postfix("reload");
    // the master opens the listener once it has read the reloaded configuration
    if (!E2e::waitFor([] { return std::system("bash -c 'exec 3<>/dev/tcp/127.0.0.1/25' 2>/dev/null") == 0; }, 30))
        throw std::runtime_error("postfix: its smtpd does not answer on 127.0.0.1:25");
}

std::string Postfix::settings() const
{
    return _settings;
}

size_t Postfix::queued(const std::string &queue) const
{
    size_t files = 0;
    std::error_code failed;
    // The walk is recursive because Postfix spreads some queues over hashed subdirectories. The
    // daemons move files meanwhile, so errors go into `failed` instead of being thrown, and a
    // directory that cannot be opened counts 0. The result is a momentary figure, which is why
    // callers poll it.
    for (auto entry = std::filesystem::recursive_directory_iterator(_dir + "/spool/" + queue, failed);
         entry != std::filesystem::recursive_directory_iterator(); entry.increment(failed))
        if (entry->is_regular_file(failed)) ++files;
    return files;
}

void Postfix::postfix(const std::string &command) const
{
    Fixtures::run("/usr/sbin/postfix -c " + _dir + "/etc " + command + " 2>&1");
}

void Postfix::postconf(const std::string &setting) const
{
    // The edit changes main.cf, and the callers reload afterwards to have the running daemons take
    // it up. The setting stands in single quotes for the shell and must not contain one.
    Fixtures::run("/usr/sbin/postconf -c " + _dir + "/etc -e '" + setting + "'");
}

} // namespace Bench
