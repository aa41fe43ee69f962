/*
 * Builds the text shown when the server starts and writes it to standard output, and copies log
 * messages to a terminal on standard error. The text is put together from the configuration alone,
 * apart from version and pid: small helpers each turn one setting or list into a phrase, with an
 * empty string meaning there is nothing to say, and announcement() lays the phrases out in
 * labelled lines. The log copy works separately, for as long as a TerminalLog object lives.
 */
#include "application/startup.h"

#include "config/file.h"
#include "config/version.h"
#include "foundation/logging/options.h"
#include "foundation/logging/stream.h"
#include "foundation/toolbox/writeall.h"
#include "rabbitmq/deadletters.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

namespace
{

/// "address:port" for every pair, IPv6 addresses in brackets, behind a scheme when one is given.
std::string endpoints(const IpAddresses &ips, const std::vector<uint16_t> &ports, const char *scheme,
                      const char *suffix)
{
    std::ostringstream out;
    for (const auto &ip : ips)
        for (uint16_t port : ports)
        {
            // The write position is 0 until the first pair is out, so the separator only goes
            // between pairs.
            if (out.tellp() > 0) out << ", ";
            out << scheme;
            if (ip.version() == 6)
                out << '[' << ip << ']';
            else
                out << ip;
            out << ':' << port << suffix;
        }
    return out.str();
}

// Joins two phrases with a comma but drops an empty one, so callers can grow a list from an empty
// string without a stray separator.
std::string either(const std::string &first, const std::string &second)
{
    if (first.empty()) return second;
    if (second.empty()) return first;
    return first + ", " + second;
}

std::string quoted(const std::string &name)
{
    return name.empty() ? "(not published)" : "\"" + name + "\"";
}

/// Whether what the broker's queues hold outlives a stop of the broker, and when not, why.
std::string keeping(const Config::File &config)
{
    // Checked first because durable queues do not help here: a message that is not persistent is
    // lost when the broker stops, even if its queue survives.
    if (!config.rabbit().persistent())
        return "not persistent (rabbitmq-persistent): the broker loses what its queues hold when it stops";
    // Collects the names of the settings that are off, so the text tells the operator which ones
    // to change.
    std::string transient;
    if (!config.rabbit().durable()) transient = either(transient, "rabbitmq-durable");
    if (!config.delayed().durable()) transient = either(transient, "delayed-durable");
    if (!config.temporary().durable()) transient = either(transient, "temporary-durable");
    if (!transient.empty())
        return "persistent, but not every queue is durable (" + transient +
               "): the broker loses those queues and what they hold when it stops";
    // only quorum queues hand their dead letters back to the outbox at least once
    std::string once;
    // Delayed queues count only when some are configured; the type of the temporary queue is
    // looked at regardless.
    if (config.delayed().queues() > 0 && !RabbitMQ::quorum(config.delayed().type()))
        once = "retries (delayed-type \"" + config.delayed().type() + "\")";
    // With classic queues for both, the phrase names the retries first and the parked records
    // after a comma; a nonzero maximum priority is given as the reason for the temporary type.
    if (!RabbitMQ::quorum(config.temporary().type()))
        once = either(once, "parked records (temporary-type \"" + config.temporary().type() + "\"" +
                                (config.rabbit().maxPriority() != 0 ? ", as rabbitmq-maxpriority asks" : "") + ")");
    if (once.empty()) return "persistent, on durable queues; retries and parked records come back at least once";
    return "persistent, on durable queues, but " + once +
           " come back to the outbox at most once: the broker's death in the second after the move loses them";
}

std::string destinations(const Norvander::Logging::Options &options)
{
    std::string result;
    if (options.stdout()) result = either(result, "standard output");
    if (options.stderr()) result = either(result, "standard error");
    if (options.syslog()) result = either(result, "syslog");
    for (const std::string &file : options.files())
        result = either(result, file);
    // Reached with an empty result only when no output, syslog or file is set.
    return result.empty() ? "nowhere" : result;
}

std::string files(const Config::Log &log)
{
    return std::string(log.text()) + " (records " + log.binary() + ")";
}

/// Whether two descriptors are one terminal.
bool same(int first, int second)
{
    // All three numbers must agree, since each terminal has its own device node. A descriptor that
    // cannot be examined counts as a different terminal.
    struct stat one, two;
    return fstat(first, &one) == 0 && fstat(second, &two) == 0 && one.st_rdev == two.st_rdev &&
           one.st_dev == two.st_dev && one.st_ino == two.st_ino;
}

} // namespace

std::string announcement(const Config::File &config)
{
    const Config::Rabbit &rabbit = config.rabbit();
    const Config::SMTP &smtp = config.smtp();
    const Config::Web &web = config.web();
    std::ostringstream out;
    out << "\nkestrom " << external_version() << " is running with pid " << getpid() << "; Ctrl-C stops it.\n";
    std::string listening =
        either(endpoints(smtp.ips(), smtp.ports(), "", ""), endpoints(smtp.ips(), smtp.securePorts(), "", " (TLS)"));
    out << "  SMTP:       " << (listening.empty() ? "not listening" : listening) << '\n';
    std::string console = either(endpoints(web.ips(), web.ports(), "http://", "/"),
                                 endpoints(web.ips(), web.securePorts(), "https://", "/"));
    out << "  console:    " << (console.empty() ? "not listening" : console);
    if (!web.url().empty()) out << " (public address " << web.url() << ")";
    out << '\n';
    out << "  broker:     " << rabbit.address().safe();
    if (!rabbit.exchange().empty()) out << ", exchange \"" << rabbit.exchange() << "\"";
    out << '\n';
    out << "  records:    " << keeping(config) << '\n';
    out << "  consuming:  \"" << rabbit.queue() << "\" (message records to deliver)\n";
    out << "  publishing: delivered to " << quoted(rabbit.success()) << ", failed to " << quoted(rabbit.failure())
        << ", delivery status notifications to " << quoted(rabbit.dsn()) << ", mail received over SMTP to "
        << quoted(rabbit.inbox());
    // The queue for local recipients is named only when it differs from the inbox, where their
    // mail would otherwise go.
    if (rabbit.local() != rabbit.inbox()) out << " (for local recipients " << quoted(rabbit.local()) << ")";
    out << '\n';
    const Norvander::Sql::Dsn &dsn = config.database().dsn();
    out << "  settings:   " << (dsn.engine() == "sqlite" ? dsn.file() + " (SQLite)" : dsn.safe()) << '\n';
    out << "  config:     " << (config.path().empty() ? "none, built-in defaults" : config.path()) << '\n';
    out << "  logs:       application " << destinations(config.logging()) << "\n"
        << "              attempts " << files(rabbit.log()) << "\n"
        << "              received " << files(config.receivedLog()) << "\n"
        << "              console " << files(web.log()) << "\n\n";
    return out.str();
}

void announce(const std::string &text)
{
    Norvander::Toolbox::writeAll(1, text);
}

bool TerminalLog::wanted(const Norvander::Logging::Options &options)
{
    // A redirected standard error gets no copy, and neither does one the logger writes to itself,
    // where messages would appear twice.
    if (!isatty(2) || options.stderr()) return false;
    return !(isatty(1) && same(1, 2));
}

TerminalLog::TerminalLog(Norvander::Logging::Log &log) : Listener(log)
{
    // Called from this constructor rather than left to the base, so that messages arrive only once
    // write() is in place.
    add();
}

TerminalLog::~TerminalLog()
{
    // Must happen here: once the base destructor runs, a message could no longer reach this
    // class's write(). The log therefore has to outlive this object.
    remove();
}

void TerminalLog::write(const Norvander::Logging::priority &level, const std::string &text)
{
    // Info messages stay off the terminal; other priorities are written straight to descriptor 2.
    if (level == Norvander::Logging::info) return;
    Norvander::Toolbox::writeAll(2, Norvander::Logging::Stream::line(level, text));
}
