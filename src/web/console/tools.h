#pragma once
/*
 * The console's tools: the attempt log's files, DNS lookups, host-name checks, the configuration with its secrets
 * masked, and the settings that decide whether rendered messages may be shown. They read neither the settings
 * database nor the delivery state, and keep nothing between requests; the lookups and file reads run on a worker.
 */
#include "foundation/json/value.h"
#include "web/console/handlers.h"

namespace Config
{
class Log;
}
namespace Norvander::Dns
{
class IpAddresses;
class MxIpAddresses;
class MxRecords;
} // namespace Norvander::Dns

namespace Web
{

/// The answer of one lookup: an empty array, or one entry per record or address in the lookup's order.
class DnsData : public Norvander::JSON::Value
{
public:
    DnsData() : Value(fjson_type_array) {}
    /// {"priority": preference, "server": exchange} per record.
    explicit DnsData(const Norvander::Dns::MxRecords &records);
    /// The text form of each address.
    explicit DnsData(const Norvander::Dns::IpAddresses &addresses);
    /// {"priority": preference, "ip": address} per address of the mail exchangers.
    explicit DnsData(const Norvander::Dns::MxIpAddresses &addresses);
};

/**
 * The log's record file and its rotated files (every regular file of its directory whose name begins with the
 * record file's, as a wildcard pattern), by name in byte order: {"name", "modified" (UTC, null when it cannot be
 * told), "size"}. Whatever cannot be read is left out.
 */
class LogFilesData : public Norvander::JSON::Value
{
public:
    explicit LogFilesData(const Config::Log &log);
};

void handle_get_logfiles(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_dns(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_validation(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_config(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_useragent(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_navigation_options(Context *context, Connection &connection, const Norvander::Httpd::Header &header);

} // namespace Web
