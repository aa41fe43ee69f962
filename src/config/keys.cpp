#include "config/keys.h"

#include <vector>

namespace Config
{

namespace
{

struct Group
{
    const char *title;
    std::vector<const char *> variables;
    std::vector<const char *> booleans;
};

// One list feeds both the option tables and the usage text, so a key can never
// be accepted without being documented, or the other way round.
const std::vector<Group> &groups()
{
    static const std::vector<Group> all = {
        {"Command-line actions",
         {"envelope"},
         {"version", "list-ips", "list-cluster", "notify-cluster", "repair-database", "purge-database",
          "extract-recipients", "ignore-dot"}},
        {"Configuration files and the application log", {"config-file", "application-log"}, {"ignore-global-config"}},
        {"Options for the server process",
         {"user", "lock", "server-id", "crash-report-url"},
         {"daemon", "loopback", "disable-crash-report", "disable-crash-post"}},
        {"Options for the settings database",
         {"database", "database-address", "database-ttl", "database-validate"},
         {}},
        {"Options for the message store",
         {"storage-address", "storage-threads", "storage-timeout", "storage-reschedule", "storage-ttl",
          "storage-policy"},
         {}},
        {"Options for downloads",
         {"download-cache", "download-ttl", "download-user-agent", "download-blacklist", "download-whitelist",
          "download-proxy", "proxy-server"},
         {}},
        {"Options for the log files",
         {"send-log", "send-bin-log", "send-log-format", "received-log", "received-bin-log", "received-log-format",
          "download-log", "download-bin-log", "download-log-format", "www-log", "www-bin-log", "www-log-format"},
         {}},
        {"Options for the message broker",
         {"rabbitmq-address",  "rabbitmq-verify",    "rabbitmq-persistent", "rabbitmq-encoding",
          "rabbitmq-exchange", "rabbitmq-outbox",    "rabbitmq-queue",      "rabbitmq-retries",
          "rabbitmq-inbox",    "rabbitmq-local",     "rabbitmq-dsn",        "rabbitmq-reports",
          "rabbitmq-refused",  "rabbitmq-success",   "rabbitmq-failure",    "rabbitmq-unroutable",
          "max-messages",      "rabbitmq-qos",       "rabbitmq-minqos",     "rabbitmq-flush",
          "rabbitmq-throttle", "rabbitmq-consumers", "rabbitmq-publishers", "rabbitmq-maxpriority",
          "rabbitmq-durable",  "rabbitmq-lazy",      "rabbitmq-declare",    "rabbitmq-type"},
         {}},
        {"Options for delayed retries",
         {"delayed-exchange", "delayed-routingkey", "delayed-replyto", "delayed-queues", "delayed-durable",
          "delayed-lazy", "delayed-declare", "delayed-type"},
         {}},
        {"Options for temporary queues",
         {"temporary-exchange", "temporary-type", "temporary-declare", "temporary-durable", "temporary-expires"},
         {}},
        {"Options for the cluster", {"cluster-address", "cluster-exchange", "cluster-timeout", "cluster-verify"}, {}},
        {"Options for outgoing messages",
         {"max-delivertime", "max-attempts", "max-returns", "max-destinations", "retry-interval", "validate-envelope",
          "validate-recipient", "smtp-default-ips", "smtp-defaultips", "smtp-defaultip", "smarthost", "smarthost-port",
          "smarthost-username", "smarthost-password", "message-tracing", "dsn-notify", "dsn-ret"},
         {}},
        {"Options for the DNS resolver",
         {"dns-nameserver", "dns-interval", "dns-timeout", "dns-attempts", "dns-capacity", "dns-sockets", "dns-rotate",
          "dns-buffersize", "dns-min-ttl"},
         {}},
        {"Options for SMTP",
         {"smtp-threads",        "smtp-ip",
          "smtp-port",           "smtp-secure-port",
          "smtp-certificate",    "smtp-privatekey",
          "smtp-ciphers",        "smtp-auth",
          "smtp-password",       "smtp-protection",
          "smtp-range",          "smtp-proxy",
          "smtp-maxsize",        "smtp-timeout",
          "smtp-hostname",       "smtp-validate-address",
          "smtp-check",          "smtp-auth-results",
          "smtp-extract",        "dsn-advertise",
          "smtp-mappable-ips",   "smtp-unmappable-ips",
          "spamassassin-host",   "spamassassin-port",
          "smtp-connections",    "smtp-connections-out",
          "smtp-connections-in", "smtp-dkim-signatures"},
         {}},
        {"Options to send all mail to a sink",
         {"smtp-sink-address", "smtp-sink-ip", "smtp-sink-port", "smtp-sink-username", "smtp-sink-password"},
         {}},
        {"Options for plugins", {"plugin-directory"}, {}},
        {"Options for the spool directory",
         {"spool-directory", "spool-fail-directory", "spool-delay", "spool-threads", "spool-open-files", "spool-remove",
          "spool-extract"},
         {}},
        {"Options for the web console",
         {"www-ip", "www-port", "www-secure-port", "www-dir", "www-auth", "www-password", "www-connections",
          "www-certificate", "www-privatekey", "www-ciphers", "www-cache-control", "www-samesite",
          "www-management-only", "www-url"},
         {}},
        {"Options to prevent that rendered emails are displayed", {"render-enabled", "render-useragent"}, {}},
    };
    return all;
}

std::vector<const char *> collect(bool boolean)
{
    std::vector<const char *> names;
    for (const auto &group : groups())
        for (const char *name : boolean ? group.booleans : group.variables)
            names.push_back(name);
    names.push_back(nullptr);
    return names;
}

const char **table(bool boolean)
{
    static std::vector<const char *> tables[2] = {collect(false), collect(true)};
    return tables[boolean ? 1 : 0].data();
}

} // namespace

const char **variables = table(false);
const char **booleans = table(true);

const std::string &usage()
{
    static const std::string text = []
    {
        std::string result = "Usage: kestrom [options] [recipients]\n";
        for (const auto &group : groups())
        {
            result.append("\n").append(group.title).append(":\n");
            for (const char *name : group.variables)
                result.append("  --").append(name).append("=VALUE\n");
            for (const char *name : group.booleans)
                result.append("  --").append(name).append("\n");
        }
        return result;
    }();
    return text;
}

} // namespace Config
