#include "postfix.h"

#include "fixtures/command.h"

#include <sched.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace Bench
{

volatile pid_t postfixMaster = 0;

Postfix::Postfix(const std::string &dir) : _dir(dir)
{
    // its daemons run as the postfix user, which must pass through the harness's private directory
    std::filesystem::permissions(std::filesystem::path(_dir).parent_path(),
                                 std::filesystem::perms::others_exec | std::filesystem::perms::group_exec,
                                 std::filesystem::perm_options::add);
    std::filesystem::create_directories(_dir + "/etc");
    std::filesystem::create_directories(_dir + "/spool");
    std::filesystem::create_directories(_dir + "/data");
    Fixtures::run("chown postfix '" + _dir + "/data'");
    std::string transports;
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
        std::string name = "smtp" + source.substr(source.rfind('.') + 1);
        master += name + " unix - - n - - smtp -o smtp_bind_address=" + source + "\n";
        transports += (transports.empty() ? "" : ",") + name + ":";
        _transports += (_transports.empty() ? "" : " ") + name;
    }
    Fixtures::writeFile(_dir + "/etc/master.cf", master);
    Fixtures::writeFile(_dir + "/etc/main.cf",
                        "compatibility_level = 3.6\n"
                        "queue_directory = " + _dir + "/spool\n"
                        "data_directory = " + _dir + "/data\n"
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
                        "maillog_file = " + _dir + "/maillog\n"
                        "maillog_file_prefixes = /tmp, /var\n"
                        "smtp_tls_security_level = none\n"
                        "smtp_destination_concurrency_limit = 20\n"
                        "default_process_limit = 400\n"
                        "smtp_connection_cache_on_demand = yes\n"
                        "sender_dependent_default_transport_maps = randmap:{" + transports + "}\n"
                        "defer_transports = " + _transports + "\n");
}
Postfix::~Postfix()
{
    if (_started) postfix("stop");
}

void Postfix::start(const Layout &cores)
{
    sched_setaffinity(0, sizeof cores.tested, &cores.tested);
    postfix("start");
    sched_setaffinity(0, sizeof cores.rest, &cores.rest);
    _started = true;
    // its master is no child of ours: the deadline ends it by pid
    std::string pid = Fixtures::readFile(_dir + "/spool/pid/master.pid");
    postfixMaster = pid_t(std::stol(pid.substr(pid.find_first_not_of(' '))));
}

void Postfix::fill(size_t count, const Mix &mix)
{
    postconf("defer_transports = " + _transports);
    postfix("reload");
    std::string messages = _dir + "/messages";
    std::filesystem::create_directories(messages);
    std::string list;
    for (size_t index = 0; index < count; ++index)
    {
        std::string file = messages + "/" + std::to_string(index);
        Fixtures::writeFile(file, message(index, mix));
        std::string recipient = recipientOf(index, mix);
        list += "s@" + recipient.substr(recipient.find('@') + 1) + " " + recipient + " " + file + "\n";
    }
    Fixtures::writeFile(_dir + "/list", list);
    Fixtures::run("xargs -P 14 -n 3 sh -c '/usr/sbin/sendmail -C " + _dir + "/etc -f \"$0\" -- \"$1\" < \"$2\"' < " +
                  _dir + "/list");
    if (!E2e::waitFor([&] { return queued("deferred") == count; }, 300))
        throw std::runtime_error("postfix: " + std::to_string(queued("deferred")) + " of " + std::to_string(count) +
                                 " deferred in 300 s");
}

void Postfix::release()
{
    postconf("defer_transports =");
    postfix("reload");
    Fixtures::run("/usr/sbin/postqueue -c " + _dir + "/etc -f");
}

void Postfix::listen()
{
    if (!_listening)
    {
        Fixtures::writeFile(_dir + "/etc/master.cf",
                            Fixtures::readFile(_dir + "/etc/master.cf") + "127.0.0.1:25 inet n - n - - smtpd\n");
        _listening = true;
    }
    postconf("mynetworks = 127.0.0.0/8");
    postconf("defer_transports =");
    postfix("reload");
    // the master opens the listener once it has read the reloaded configuration
    if (!E2e::waitFor([] { return std::system("bash -c 'exec 3<>/dev/tcp/127.0.0.1/25' 2>/dev/null") == 0; }, 30))
        throw std::runtime_error("postfix: its smtpd does not answer on 127.0.0.1:25");
}

size_t Postfix::queued(const std::string &queue) const
{
    size_t files = 0;
    std::error_code failed;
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
    Fixtures::run("/usr/sbin/postconf -c " + _dir + "/etc -e '" + setting + "'");
}

} // namespace Bench
