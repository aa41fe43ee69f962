#include "web/console/edits.h"

#include "config/file.h"
#include "database/connection.h"
#include "database/queries.h"
#include "database/statement.h"
#include "dns/hostname.h"
#include "dns/ipaddress.h"
#include "dns/iprange.h"
#include "foundation/json/value.h"
#include "httpd/variables.h"
#include "local/pool.h"
#include "local/source.h"
#include "local/target.h"
#include "mime/domainpart.h"
#include "sql/rows.h"
#include "web/console/authenticated.h"
#include "web/console/connection.h"
#include "web/console/context.h"
#include "web/console/conversions.h"
#include "web/console/formframe.h"
#include "web/console/keptdatabase.h"
#include "web/form/boolean.h"
#include "web/form/fields.h"

#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <strings.h>

namespace Web
{

namespace
{

using Database::UpdateFlag;
using Norvander::Httpd::Variables;

/// The posted text; the empty text when the field is absent.
std::string field(const Variables &variables, const char *name)
{
    const char *text = variables.get(name);
    return text == nullptr ? std::string() : std::string(text);
}

/// The canonical text of an address, as the settings compare addresses by their text.
std::string printable(const DNS::Ip &ip)
{
    return std::string(DNS::Printable(ip));
}

/// Throws 400 when the text is no numeric address.
Norvander::Dns::IpAddress address(const std::string &text)
{
    try
    {
        return Norvander::Dns::IpAddress(text.c_str(), false);
    }
    catch (const std::exception &)
    {
        throw 400;
    }
}

/// A "*" stands for everything, as an empty text does.
std::string every(const Variables &variables, const char *name)
{
    std::string text = field(variables, name);
    return text == "*" ? std::string() : text;
}

int32_t scope(const Variables &variables, int32_t server, bool fallback)
{
    return Boolean(variables.get("cluster"), fallback) ? 0 : server;
}

int flag(const Variables &variables, const char *name)
{
    return Boolean(variables.get(name), true) ? 1 : 0;
}

/// Hands the work the server id of this instance, read now: the work outlives the handler.
void post_scoped(Context *context, Connection &connection, const Variables &variables,
                 int (*work)(Database::Connection &, const Variables &, int32_t))
{
    const int32_t server = context->config().identifier();
    handle_post_query(context, connection, variables,
                      [server, work](Database::Connection &database, const Variables &variables)
                      { return work(database, variables, server); });
}

/// Works whose answer is more than an id: answered from the worker, then the groups are announced.
void post_answer(Context *context, Connection &connection, const Variables &variables,
                 Norvander::JSON::Value (*work)(Database::Connection &, const Variables &))
{
    connection.database(
        [context, variables, work](Connection &connection)
        {
            WriteDatabase database(context);
            connection.response(work(database, variables));
        });
}

/// The name greets receiving servers: all of it must be the domain that the parser reads, so that nothing rides
/// along after it (a blank, a line break and a command).
bool domain(const std::string &name)
{
    try
    {
        const Norvander::Mime::DomainPart domain(name.data(), name.size());
        return domain.size == name.size() && domain.text == name;
    }
    catch (const std::runtime_error &)
    {
        return false;
    }
}

bool protocol(const std::string &text, const char *name)
{
    return strcasecmp(text.c_str(), name) == 0;
}

} // namespace

namespace Edits
{

int pool(Database::Connection &database, const Variables &variables)
{
    const int id = number(variables, "id");
    const std::string name = field(variables, "name");
    // the settings refuse to load a pool of another name
    Local::Pool::check(name);
    return insert_or_update(database, UpdateFlag(), Database::q_insert_pool, Database::q_update_pool, id,
                            [&](Database::Statement &statement)
                            {
                                if (id == 0) statement << name;
                                statement << field(variables, "description");
                            });
}

Norvander::JSON::Value poolIp(Database::Connection &database, const Variables &variables)
{
    const std::string localip = printable(address(field(variables, "localip")));
    const int pool = number(variables, "pool_id");
    if (pool < 1) throw 400;

    Database::Statement insert(&database, Database::q_insert_pool_ip, UpdateFlag::pools);
    insert << pool << localip;
    if (insert.execute()) return ResultData(static_cast<uint64_t>(database.lastInsertID()));

    // the address is unique: it is in a pool already, which gives it up
    Norvander::Sql::Statement select(&database, Database::q_select_pool_ip);
    select << localip;
    Norvander::Sql::Rows rows(select);
    if (rows.empty()) throw 500;
    const auto row = *rows.begin();
    const int id = row["id"];
    const int from = row["pool_id"];
    Database::Statement move(&database, Database::q_update_pool_ip, UpdateFlag::pools);
    move << pool << localip << id;
    if (!move.execute()) throw 400;
    return ResultData(static_cast<uint64_t>(id), static_cast<uint64_t>(from));
}

int mta(Database::Connection &database, const Variables &variables)
{
    const std::string ip =
        printable(readable("ip", [&] { return Norvander::Dns::IpAddress(field(variables, "ip").c_str(), false); }));
    const std::string name = field(variables, "name");
    if (!name.empty() && !domain(name)) throw 400;
    Database::Statement remove(&database, Database::q_delete_mta_name, UpdateFlag::names);
    remove << ip;
    remove.execute();
    if (name.empty()) return 0;
    Database::Statement insert(&database, Database::q_insert_mta_name, UpdateFlag::names);
    insert << ip << name;
    if (!insert.execute()) throw 500;
    return 0;
}

int externalMta(Database::Connection &database, const Variables &variables, int32_t server)
{
    const int id = number(variables, "id");
    const std::string text = field(variables, "ip");
    const Norvander::Dns::IpRange range =
        readable("ip", [&] { return Norvander::Dns::IpRange(text.c_str(), text.size()); });
    std::string ip = printable(range.address());
    if (range.mask().prefix() < 8 * range.address().size()) ip += "/" + std::to_string(range.mask().prefix());

    const std::string bind = field(variables, "bind_ip");
    const std::string bindip = bind.empty() ? std::string("0.0.0.0") : printable(address(bind));
    const std::string connect = field(variables, "connect_ip");
    const char *posted = variables.get("protocol");
    const std::string kind = posted == nullptr ? std::string() : std::string(posted);
    if (posted != nullptr && !protocol(kind, "nat") && !protocol(kind, "http") && !protocol(kind, "socks") &&
        !protocol(kind, "haproxy"))
        throw 400;
    const int port = number(variables, "connect_port");
    if (port < 1 || port > 65535) throw 400;
    // a proxy is a host to connect to
    if (connect.empty() && (protocol(kind, "http") || protocol(kind, "socks"))) throw 400;

    return insert_or_update(
        database, UpdateFlag::externalmtas, Database::q_insert_external_mta, Database::q_update_external_mta, id,
        [&](Database::Statement &statement)
        {
            statement << ip << bindip << connect << port << kind << scope(variables, server, false)
                      << flag(variables, "enabled");
        },
        409);
}

int error(Database::Connection &database, const Variables &variables, int32_t server)
{
    const int id = number(variables, "id");
    const Norvander::Dns::Hostname domain(field(variables, "domain").c_str(), true);
    const std::string localip = field(variables, "localip");
    const Local::Source source(field(variables, "pool"), localip);
    return insert_or_update(database, UpdateFlag::errors, Database::q_insert_error, Database::q_update_error, id,
                            [&](Database::Statement &statement)
                            {
                                statement << source.pool << localip
                                          << std::string(domain.utf8() == nullptr ? "" : domain.utf8())
                                          << field(variables, "tag") << number(variables, "code")
                                          << field(variables, "extended") << field(variables, "description")
                                          << scope(variables, server, true) << flag(variables, "enabled");
                            });
}

int paused(Database::Connection &database, const Variables &variables, int32_t server)
{
    const std::string from = every(variables, "from");
    const std::string to = every(variables, "to");
    const std::string tag = every(variables, "tag");
    const char *expire = variables.get("expire");
    const int64_t until = wide(expire, "expire");
    // as the REST pauses: the end of 32 bits, nothing held or wrapped into it
    if (!expiry(until)) throw 400;
    try
    {
        // a pool id or a local address; a target address or a host name
        Local::Source source(from);
        Local::Target target(to);
    }
    catch (const std::exception &)
    {
        throw 400;
    }
    return insert_or_update(database, UpdateFlag::pauses, Database::q_insert_paused, Database::q_insert_paused, 0,
                            [&](Database::Statement &statement) {
                                statement << from << to << tag << scope(variables, server, true)
                                          << Norvander::Sql::BigInteger(until);
                            });
}

int suppression(Database::Connection &database, const Variables &variables)
{
    const int code = number(variables, "code");
    if (code < 500 || code > 599) throw 400;
    return insert_or_update(database, UpdateFlag::suppressions, Database::q_insert_suppression,
                            Database::q_update_suppression, number(variables, "id"),
                            [&](Database::Statement &statement)
                            {
                                statement << field(variables, "value") << code << field(variables, "extended")
                                          << field(variables, "description") << flag(variables, "enabled");
                            });
}

Norvander::JSON::Value restToken(Database::Connection &database, const Variables &variables)
{
    const int id = number(variables, "id");
    const std::string name = field(variables, "name");
    if (name.empty()) throw 400;
    Norvander::JSON::Value answer(fjson_type_object);
    if (id != 0)
    {
        // the token itself stays as it is
        Database::Statement update(&database, Database::q_update_rest_token, UpdateFlag::tokens);
        update << name << flag(variables, "enabled") << id;
        if (!update.execute()) throw 400;
        answer.set("id", Norvander::JSON::Value(id));
        return answer;
    }
    // Only its hash is kept, so this answer is the one time the token is seen.
    const RandomToken<255> token;
    Database::Statement insert(&database, Database::q_insert_rest_token, UpdateFlag::tokens);
    insert << name << flag(variables, "enabled") << Authenticated::digest(token.str());
    if (!insert.execute()) throw 400;
    answer.set("id", Norvander::JSON::Value(static_cast<int>(database.lastInsertID())));
    answer.set("token", Norvander::JSON::Value(token.str()));
    return answer;
}

} // namespace Edits

void handle_post_paused(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                        const Variables &variables)
{
    post_scoped(context, connection, variables, Edits::paused);
}

void handle_post_rest_token(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                            const Variables &variables)
{
    post_answer(context, connection, variables, Edits::restToken);
}

void handle_post_pool(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                      const Variables &variables)
{
    handle_post_query(context, connection, variables, Edits::pool);
}

void handle_post_pool_ip(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                         const Variables &variables)
{
    post_answer(context, connection, variables, Edits::poolIp);
}

void handle_post_suppression(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                             const Variables &variables)
{
    handle_post_query(context, connection, variables, Edits::suppression);
}

void handle_post_external_mta(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                              const Variables &variables)
{
    post_scoped(context, connection, variables, Edits::externalMta);
}

void handle_post_mta(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                     const Variables &variables)
{
    handle_post_query(context, connection, variables, Edits::mta);
}

void handle_post_error(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                       const Variables &variables)
{
    post_scoped(context, connection, variables, Edits::error);
}

void handle_delete_paused(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                          const Variables &variables)
{
    handle_delete_query(context, connection, UpdateFlag::pauses, Database::q_delete_paused, number(variables, "id"));
}

void handle_delete_rest_token(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                              const Variables &variables)
{
    handle_delete_query(context, connection, UpdateFlag::tokens, Database::q_delete_rest_token,
                        number(variables, "id"));
}

void handle_delete_pool(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                        const Variables &variables)
{
    // the pool and every IP in it; rules elsewhere that name the pool stay
    handle_delete_query(context, connection, UpdateFlag::pools, {Database::q_delete_pool, Database::q_delete_pool_ips},
                        number(variables, "id"));
}

void handle_delete_pool_ip(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                           const Variables &variables)
{
    handle_delete_query(context, connection, UpdateFlag::pools, Database::q_delete_pool_ip, number(variables, "id"));
}

void handle_delete_suppression(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                               const Variables &variables)
{
    handle_delete_query(context, connection, UpdateFlag::suppressions, Database::q_delete_suppression,
                        number(variables, "id"));
}

void handle_delete_external_mta(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                                const Variables &variables)
{
    handle_delete_query(context, connection, UpdateFlag::externalmtas, Database::q_delete_external_mta,
                        number(variables, "id"));
}

void handle_delete_error(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                         const Variables &variables)
{
    handle_delete_query(context, connection, UpdateFlag::errors, Database::q_delete_error, number(variables, "id"));
}

} // namespace Web
