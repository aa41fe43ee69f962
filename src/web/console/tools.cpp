#include "web/console/tools.h"

#include "config/file.h"
#include "config/log.h"
#include "config/masking.h"
#include "config/rabbit.h"
#include "config/web.h"
#include "dns/context.h"
#include "dns/hostname.h"
#include "dns/ipaddress.h"
#include "dns/ipaddresses.h"
#include "dns/mxipaddresses.h"
#include "dns/mxrecords.h"
#include "httpd/connection.h"
#include "httpd/header.h"
#include "httpd/variables.h"
#include "web/console/connection.h"
#include "web/console/context.h"
#include "web/console/getframe.h"
#include "web/form/fields.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Web
{

using Norvander::JSON::Value;

namespace
{

/// The address itself when the text is a numeric address.
std::optional<Norvander::Dns::IpAddress> literal(const std::string &text)
{
    try
    {
        return Norvander::Dns::IpAddress(text.c_str(), false);
    }
    catch (const std::exception &)
    {
        return std::nullopt;
    }
}

/// The lookup of one type; every failure is the empty answer, which gives no reason.
Value lookup(const std::string &query, const std::string &type)
{
    try
    {
        if (type != "mx" && type != "ips" && type != "mxips") return DnsData();
        if (type == "ips")
            if (auto address = literal(query))
            {
                Norvander::Dns::IpAddresses single;
                single.append(*address, 0);
                return DnsData(single);
            }
        const Norvander::Dns::Hostname name(query.c_str(), false);
        if (name.ascii() == nullptr) return DnsData();
        Norvander::Dns::Context dns;
        if (type == "ips") return DnsData(Norvander::Dns::IpAddresses(dns, name.ascii(), 0));
        if (type == "mxips") return DnsData(Norvander::Dns::MxIpAddresses(dns, name.ascii(), 0));
        Norvander::Dns::MxRecords records(dns, name.ascii());
        records.sort();
        return DnsData(records);
    }
    catch (...)
    {
        return DnsData();
    }
}

std::string read(const std::string &path)
{
    if (path.empty()) return "";
    std::ifstream file(path, std::ios::binary);
    if (!file) return "";
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

Value modified(time_t time)
{
    struct tm parts = {};
    char buffer[32];
    if (gmtime_r(&time, &parts) == nullptr || strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &parts) == 0)
        return Value();
    return Value(buffer);
}

} // namespace

DnsData::DnsData(const Norvander::Dns::MxRecords &records) : DnsData()
{
    for (const auto &record : records)
    {
        Value entry(fjson_type_object);
        entry.set("priority", Value(record.preference()));
        entry.set("server", Value(record.hostname()));
        append(entry);
    }
}

DnsData::DnsData(const Norvander::Dns::IpAddresses &addresses) : DnsData()
{
    for (const auto &address : addresses)
        append(Value(DNS::Printable(address).data()));
}

DnsData::DnsData(const Norvander::Dns::MxIpAddresses &addresses) : DnsData()
{
    for (const auto &address : addresses)
    {
        Value entry(fjson_type_object);
        entry.set("priority", Value(address.preference()));
        entry.set("ip", Value(DNS::Printable(address).data()));
        append(entry);
    }
}

LogFilesData::LogFilesData(const Config::Log &log) : Value(fjson_type_array)
{
    const std::string path = log.binary();
    if (path.empty()) return;
    const size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string pattern = (slash == std::string::npos ? path : path.substr(slash + 1)) + "*";
    std::unique_ptr<DIR, int (*)(DIR *)> handle(opendir(directory.empty() ? "/" : directory.c_str()), closedir);
    if (!handle) return;
    struct File
    {
        std::string name;
        Value entry;
    };
    std::vector<File> files;
    while (const dirent *entry = readdir(handle.get()))
    {
        struct stat status = {};
        if (fstatat(dirfd(handle.get()), entry->d_name, &status, 0) != 0 || !S_ISREG(status.st_mode)) continue;
        if (fnmatch(pattern.c_str(), entry->d_name, 0) != 0) continue;
        Value file(fjson_type_object);
        file.set("name", Value(entry->d_name));
        file.set("modified", modified(status.st_mtime));
        file.set("size", Value(static_cast<int64_t>(status.st_size)));
        files.push_back({entry->d_name, file});
    }
    std::sort(files.begin(), files.end(),
              [](const File &a, const File &b) { return std::strcmp(a.name.c_str(), b.name.c_str()) < 0; });
    for (const File &file : files)
        append(file.entry);
}

void handle_get_logfiles(Context *context, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.thread([context](Connection &connection)
                      { connection.response(LogFilesData(context->config().rabbit().log())); });
}

void handle_get_dns(Context *, Connection &connection, const Norvander::Httpd::Header &header)
{
    const auto query = variables(header);
    connection.thread([name = posted(query, "query"), type = posted(query, "type")](Connection &connection)
                      { connection.response(lookup(name, type)); });
}

void handle_get_validation(Context *, Connection &connection, const Norvander::Httpd::Header &header)
{
    const auto query = variables(header);
    const char *hostname = query.get("hostname");
    try
    {
        if (hostname == nullptr) throw 404;
        const Norvander::Dns::Hostname name(hostname, true);
        connection.response(Value(fjson_type_object));
    }
    catch (...)
    {
        connection.response(404);
    }
}

void handle_get_config(Context *context, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.thread(
        [context](Connection &connection)
        {
            const std::string shown = Config::maskedFile(read(context->config().path()));
            connection.http()->response(connection.features(), 200, "text/plain", shown.data(), shown.size());
        });
}

void handle_get_useragent(Context *context, Connection &connection, const Norvander::Httpd::Header &header)
{
    try
    {
        Value answer(fjson_type_object);
        answer.set("current", Value(header.get("user-agent")));
        answer.set("required", Value(context->web().renderUserAgent()));
        connection.response(answer);
    }
    catch (...)
    {
        connection.response(404);
    }
}

void handle_get_navigation_options(Context *context, Connection &connection, const Norvander::Httpd::Header &)
{
    try
    {
        Value renderer(fjson_type_object);
        renderer.set("enabled", Value(context->web().renderEnabled()));
        Value answer(fjson_type_object);
        answer.set("renderer", renderer);
        connection.response(answer);
    }
    catch (...)
    {
        connection.response(500);
    }
}

} // namespace Web
