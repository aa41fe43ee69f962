#include "web/console/rest.h"

#include "application/application.h"
#include "config/file.h"
#include "database/connection.h"
#include "database/json.h"
#include "database/queries.h"
#include "database/snapshot.h"
#include "dns/hostname.h"
#include "dns/ipaddress.h"
#include "dns/resolver/ip.h"
#include "foundation/event/childloop.h"
#include "httpd/connection.h"
#include "httpd/header.h"
#include "httpd/variables.h"
#include "local/deliveryqueries.h"
#include "local/externalmtas.h"
#include "local/pool.h"
#include "local/pools.h"
#include "local/source.h"
#include "local/target.h"
#include "rabbitmq/connection.h"
#include "rabbitmq/publishers.h"
#include "sql/connection.h"
#include "sql/rows.h"
#include "web/console/authenticated.h"
#include "web/console/connection.h"
#include "web/console/context.h"
#include "web/console/getframe.h"
#include "web/console/restframe.h"
#include "web/form/fields.h"

#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace Web::V1
{

void Inject::onGet(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    refuse(connection, 405);
}

void Inject::onPost(Context *, Connection &connection, const Norvander::Httpd::Header &,
                    const Norvander::Httpd::Variables &)
{
    refuse(connection, 400);
}

void Inject::onPost(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                    const Authenticated &authenticated, const Norvander::JSON::Value &body)
{
    if (body.type() != fjson_type_object) return refuse(connection, 400);
    // the record is the request's own parse, changed here and then only read by the threads it passes
    Norvander::JSON::Value record = body;
    try
    {
        const auto &peer = connection.http()->peer();
        Norvander::JSON::Value http(fjson_type_object);
        http.set("autentication", Norvander::JSON::Value(authenticated.user()));
        http.set("remote-ip", Norvander::JSON::Value(DNS::Printable(peer.address()).data()));
        http.set("remote-port", Norvander::JSON::Value(static_cast<int32_t>(peer.port())));
        record.set("http", http);
    }
    catch (const std::exception &)
    {
        return refuse(connection, 500);
    }
    connection.thread(
        [context, record](Connection &connection)
        {
            auto queued = std::make_shared<bool>(false);
            // the publishers belong to the main loop; the worker only waits for the hand-over, not for the broker
            auto instruction = context->application(
                [record, queued](Application *application)
                {
                    RabbitMQ::Connection *rabbit = application->rabbit();
                    RabbitMQ::Publishers *publishers = rabbit == nullptr ? nullptr : rabbit->publishers();
                    *queued = publishers != nullptr && publishers->next().toInbox(record, nullptr);
                });
            // dropped at shutdown, or no inbox queue to take it: nothing was published
            if (!instruction->wait() || !*queued) return refuse(connection, 503);
            connection.response(200);
        });
}

void Inject::onDelete(Context *, Connection &connection, const Norvander::Httpd::Header &,
                      const Norvander::Httpd::Variables &)
{
    refuse(connection, 405);
}

void Inject::onDelete(Context *, Connection &connection, const Norvander::Httpd::Header &,
                      const Norvander::JSON::Value &)
{
    refuse(connection, 405);
}

namespace
{

/// The id of the pool of that name in the installed snapshot; -1 for none, or no name.
int pool(Context *context, const char *name)
{
    if (name == nullptr) return -1;
    const auto snapshot = context->snapshot();
    if (!snapshot || !snapshot->pools()) return -1;
    return snapshot->pools()->id(name);
}

void addPool(Context *context, Connection &connection, const Fields &fields)
{
    const char *name = fields.text("name");
    if (name == nullptr) throw 400;
    try
    {
        // the settings would not load a pool of another name, which then no route could find to remove
        Local::Pool::check(name);
    }
    catch (const std::runtime_error &)
    {
        throw 400;
    }
    const char *description = fields.text("description", "");
    // unlike the other writes, a database that cannot be opened is a failure of the server: 500
    if (!write(context, [&](Database::Connection &database)
               { return execute(database, Database::q_insert_pool, Database::UpdateFlag::pools, name, description); }))
        throw 400;
    Norvander::JSON::Value answer(fjson_type_object);
    answer.set("name", Norvander::JSON::Value(name));
    answer.set("description", Norvander::JSON::Value(description));
    connection.response(answer);
}

bool removePool(Context *context, const Fields &fields)
{
    const char *name = fields.text("name");
    return name != nullptr && Pools::remove(context, name);
}

void addPoolIp(Context *context, Connection &connection, const Fields &fields)
{
    const char *name = fields.text("name"), *ip = fields.text("ip");
    if (name == nullptr || ip == nullptr || !PoolIps::create(context, name, ip)) throw 400;
    Norvander::JSON::Value answer(fjson_type_object);
    answer.set("name", Norvander::JSON::Value(name));
    answer.set("ip", Norvander::JSON::Value(ip));
    connection.response(answer);
}

bool removePoolIp(Context *context, const Fields &fields)
{
    const char *name = fields.text("name");
    return name != nullptr && PoolIps::remove(context, name, fields.text("ip"));
}

} // namespace

PoolsData::PoolsData(const Norvander::Sql::Rows &rows) : Norvander::JSON::Value(fjson_type_array)
{
    for (const auto &row : rows)
    {
        Database::Json pool(row);
        pool.remove("id");
        append(pool);
    }
}

PoolIpsData::PoolIpsData(Norvander::Sql::Connection &database, const Norvander::Sql::Rows &rows)
    : Norvander::JSON::Value(fjson_type_array)
{
    for (const auto &row : rows)
    {
        Database::Json ip(row);
        // the name as the database has it now, not as the snapshot last loaded it
        auto pools = select(database, Database::q_select_pool, static_cast<int>(ip.get("pool_id").numeric()));
        if (!pools.empty()) ip.set("name", Norvander::JSON::Value((*pools.begin())["name"].str()));
        ip.remove("id");
        ip.remove("pool_id");
        append(ip);
    }
}

void Pools::onGet(Context *context, Connection &connection, const Norvander::Httpd::Header &)
{
    handle_get_rows<PoolsData>(context, connection, Database::q_select_pools);
}

void Pools::onPost(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                   const Norvander::Httpd::Variables &variables)
{
    post(context, connection, Fields(variables), addPool);
}

void Pools::onPost(Context *context, Connection &connection, const Norvander::Httpd::Header &, const Authenticated &,
                   const Norvander::JSON::Value &body)
{
    post(context, connection, Fields(body), addPool);
}

void Pools::onDelete(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                     const Norvander::Httpd::Variables &variables)
{
    V1::remove(context, connection, Fields(variables), removePool);
}

void Pools::onDelete(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                     const Norvander::JSON::Value &body)
{
    V1::remove(context, connection, Fields(body), removePool);
}

bool Pools::remove(Context *context, const char *name)
{
    return change(context,
                  [&](Database::Connection &database)
                  {
                      const int id = pool(context, name);
                      // the IPs go only with their pool
                      return id >= 0 && execute(database, Database::q_delete_pool, Database::UpdateFlag::pools, id) &&
                             execute(database, Database::q_delete_pool_ips, Database::UpdateFlag::pools, id);
                  });
}

void PoolIps::onGet(Context *context, Connection &connection, const Norvander::Httpd::Header &header)
{
    const auto query = variables(header);
    const char *given = query.get("name");
    std::optional<std::string> name;
    if (given != nullptr) name = given;
    handle_get_view(context, connection,
                    [context, name](Norvander::Sql::Connection &database) -> Norvander::JSON::Value
                    {
                        const int id = pool(context, name ? name->c_str() : nullptr);
                        if (id < 0) throw 400;
                        return PoolIpsData(database, select(database, Database::q_select_pool_ips, id));
                    });
}

void PoolIps::onPost(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                     const Norvander::Httpd::Variables &variables)
{
    post(context, connection, Fields(variables), addPoolIp);
}

void PoolIps::onPost(Context *context, Connection &connection, const Norvander::Httpd::Header &, const Authenticated &,
                     const Norvander::JSON::Value &body)
{
    post(context, connection, Fields(body), addPoolIp);
}

void PoolIps::onDelete(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                       const Norvander::Httpd::Variables &variables)
{
    V1::remove(context, connection, Fields(variables), removePoolIp);
}

void PoolIps::onDelete(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                       const Norvander::JSON::Value &body)
{
    V1::remove(context, connection, Fields(body), removePoolIp);
}

bool PoolIps::create(Context *context, const char *name, const char *ip)
{
    const int id = pool(context, name);
    // the address is stored as it came: the delivery state reads it when the pools are loaded
    return id >= 0 &&
           change(context, [&](Database::Connection &database)
                  { return execute(database, Database::q_insert_pool_ip, Database::UpdateFlag::pools, id, ip); });
}

bool PoolIps::remove(Context *context, const char *name, const char *ip)
{
    const int id = pool(context, name);
    return id >= 0 &&
           change(context,
                  [&](Database::Connection &database)
                  {
                      if (ip == nullptr)
                          return execute(database, Database::q_delete_pool_ips, Database::UpdateFlag::pools, id);
                      return execute(database, Database::q_delete_pool_ip_localip, Database::UpdateFlag::pools, id, ip);
                  });
}

namespace
{

/// Whether a JSON body is an object; refuses any other, which has no fields (and would name the empty combination).
bool object(Connection &connection, const Norvander::JSON::Value &body)
{
    if (body.type() == fjson_type_object) return true;
    refuse(connection, 400);
    return false;
}

int32_t identity(Context *context)
{
    return context->config().identifier();
}

/// The server column of a row: 0 for the whole cluster.
int32_t server(Context *context, bool cluster)
{
    return cluster ? 0 : identity(context);
}

/// Whether the text is a numeric address, never looked up.
bool numeric(const char *text)
{
    try
    {
        Norvander::Dns::IpAddress address(text, false);
        return true;
    }
    catch (const std::exception &)
    {
        return false;
    }
}

bool hostname(const char *text, bool strict)
{
    try
    {
        Norvander::Dns::Hostname name(text, strict);
        return name.utf8() != nullptr;
    }
    catch (const std::exception &)
    {
        return false;
    }
}

/// The pool id of a source: 0 for "default", -1 for no name; nullopt for a name the snapshot does not know.
std::optional<int> poolid(Context *context, const char *name)
{
    if (name == nullptr) return -1;
    if (std::strcmp(name, "default") == 0) return 0;
    const int id = pool(context, name);
    if (id < 0) return std::nullopt;
    return id;
}

/// The localip and target columns of a pause; nullopt when the fields are refused.
std::optional<std::pair<std::string, std::string>> pause(Context *context, const char *pool, const char *mta,
                                                         const char *domain, const char *ip)
{
    if ((pool != nullptr && mta != nullptr) || (domain != nullptr && ip != nullptr)) return std::nullopt;
    if (domain != nullptr && *domain != '\0' && !hostname(domain, false)) return std::nullopt;
    if (ip != nullptr && *ip != '\0' && !numeric(ip)) return std::nullopt;
    const auto id = poolid(context, pool);
    if (!id) return std::nullopt;
    if (mta != nullptr && !numeric(mta)) return std::nullopt;
    std::string localip = pool != nullptr ? std::to_string(*id) : mta != nullptr ? mta : "";
    return std::pair(std::move(localip), std::string(domain != nullptr ? domain : ip != nullptr ? ip : ""));
}

/// The pool_id and localip columns of a forced error; nullopt when the fields are refused.
std::optional<std::pair<int, std::string>> source(Context *context, const char *pool, const char *mta)
{
    if (pool != nullptr && mta != nullptr) return std::nullopt;
    const auto id = poolid(context, pool);
    if (!id || (mta != nullptr && !numeric(mta))) return std::nullopt;
    return std::pair(*id, std::string(mta != nullptr ? mta : ""));
}

/// A reply code: a form's text, or a JSON member as a number or as the text of one (so that "550" and 550 store one
/// row), held to 32 bits so that a number beyond them cannot wrap into a code.
int32_t code(const Fields &fields)
{
    return fields.integer("code");
}

/// Sets each given field of `names` into `answer` as its text.
void given(Norvander::JSON::Value &answer, const Fields &fields, std::initializer_list<const char *> names)
{
    for (const char *name : names)
        if (const char *text = fields.text(name); text != nullptr) answer.set(name, Norvander::JSON::Value(text));
}

/// The source of a row as "pool" (by the snapshot's name) or "mta"; false when its pool is unknown.
bool describe(Norvander::JSON::Value &object, const Local::Source &source, const Local::Pools &pools)
{
    if (source.hasAddress())
    {
        object.set("mta", Norvander::JSON::Value(DNS::Printable(source.ip).data()));
        return true;
    }
    if (!source.hasPool()) return true;
    const std::string &name = source.pool == 0 ? std::string("default") : pools.name(source.pool);
    if (name.empty()) return false;
    object.set("pool", Norvander::JSON::Value(name));
    return true;
}

/**
 * The row's members of `names` in that order, in an object of their own: members set after a removal would take the
 * removed ones' places. Those of `optional` are left out when their text is empty.
 */
Norvander::JSON::Value picked(const Norvander::Sql::Row &row, std::initializer_list<const char *> names,
                              std::initializer_list<const char *> optional = {})
{
    const Database::Json json(row);
    Norvander::JSON::Value object(fjson_type_object);
    for (const char *name : names)
    {
        const auto value = json.get(name);
        bool skipped = false;
        for (const char *leftout : optional)
            skipped = skipped || (std::strcmp(leftout, name) == 0 && value.str().empty());
        if (!skipped) object.set(name, value);
    }
    return object;
}

/// A row's enabled column as the views read it: anything but empty or "0...".
bool enabled(const Norvander::Sql::Row &row)
{
    const std::string text = row["enabled"].str();
    return !text.empty() && text[0] != '0';
}

/// A view that needs the installed snapshot's pools.
template <typename View> Norvander::JSON::Value pooled(Context *context, const Norvander::Sql::Rows &rows)
{
    const auto snapshot = context->snapshot();
    if (!snapshot || !snapshot->pools()) throw std::runtime_error("no settings loaded");
    return View(rows, *snapshot->pools());
}

void addPause(Context *context, Connection &connection, const Fields &fields)
{
    const int64_t expire = fields.wide("expire");
    if (!expiry(expire)) throw 400;
    const bool cluster = fields.cluster();
    if (!Pauses::create(context, fields.text("pool"), fields.text("mta"), fields.text("domain"), fields.text("ip"),
                        fields.text("tag"), cluster, expire))
        throw 400;
    Norvander::JSON::Value answer(fjson_type_object);
    given(answer, fields, {"pool", "mta", "domain", "ip", "tag"});
    if (expire != 0) answer.set("expire", Norvander::JSON::Value(expire));
    answer.set("cluster", Norvander::JSON::Value(cluster));
    connection.response(answer);
}

bool removePause(Context *context, const Fields &fields)
{
    return Pauses::remove(context, fields.text("pool"), fields.text("mta"), fields.text("domain"), fields.text("ip"),
                          fields.text("tag"), fields.cluster());
}

void addError(Context *context, Connection &connection, const Fields &fields)
{
    const bool cluster = fields.cluster();
    const int32_t reply = code(fields);
    const char *extended = fields.text("extended"), *description = fields.text("description");
    if (!Errors::create(context, fields.text("pool"), fields.text("mta"), fields.text("domain"), fields.text("tag"),
                        cluster, reply, extended, description))
        throw 400;
    Norvander::JSON::Value answer(fjson_type_object);
    given(answer, fields, {"pool", "mta", "domain", "tag"});
    answer.set("cluster", Norvander::JSON::Value(cluster));
    answer.set("code", Norvander::JSON::Value(reply));
    // a form says null for what it lacks, a JSON body leaves it out
    if (fields.form() || extended != nullptr) answer.set("extended", Norvander::JSON::Value(extended));
    if (fields.form() || description != nullptr) answer.set("description", Norvander::JSON::Value(description));
    connection.response(answer);
}

bool removeError(Context *context, const Fields &fields)
{
    return Errors::remove(context, fields.text("pool"), fields.text("mta"), fields.text("domain"), fields.text("tag"),
                          fields.cluster());
}

bool protocol(const char *text, const char *name)
{
    return text != nullptr && strcasecmp(text, name) == 0;
}

void addExternalMta(Context *context, Connection &connection, const Fields &fields)
{
    const char *local = fields.text("local_ip"), *public_ip = fields.text("public_ip");
    const char *kind = fields.text("protocol"), *connect = fields.text("connect_ip");
    const int32_t port = fields.integer("connect_port");
    if (local == nullptr || public_ip == nullptr || kind == nullptr || fields.text("connect_port") == nullptr ||
        port == 0)
        throw 400;
    if (!protocol(kind, "nat") && !protocol(kind, "http") && !protocol(kind, "socks")) throw 400;
    if (!ExternalMtas::create(context, local, public_ip, connect, port, kind)) throw 400;
    Norvander::JSON::Value answer(fjson_type_object);
    answer.set("public_ip", Norvander::JSON::Value(public_ip));
    answer.set("local_ip", Norvander::JSON::Value(local));
    answer.set("connect_port", Norvander::JSON::Value(port));
    answer.set("protocol", Norvander::JSON::Value(kind));
    given(answer, fields, {"connect_ip"});
    connection.response(answer);
}

bool removeExternalMta(Context *context, const Fields &fields)
{
    const char *address = fields.text("public_ip");
    return address != nullptr && ExternalMtas::remove(context, address);
}

void addSuppression(Context *context, Connection &connection, const Fields &fields)
{
    const char *value = fields.text("value"), *type = fields.text("type");
    const int32_t reply = code(fields);
    if (value == nullptr || type == nullptr || reply == 0) throw 400;
    const char *extended = fields.text("extended", ""), *description = fields.text("description", "");
    if (!Suppressions::create(context, value, type, reply, extended, description)) throw 400;
    Norvander::JSON::Value answer(fjson_type_object);
    answer.set("value", Norvander::JSON::Value(value));
    // the two bodies have always echoed in orders of their own
    if (!fields.form()) answer.set("type", Norvander::JSON::Value(type));
    answer.set("code", Norvander::JSON::Value(reply));
    if (fields.form()) answer.set("type", Norvander::JSON::Value(type));
    answer.set("extended", Norvander::JSON::Value(extended));
    answer.set("description", Norvander::JSON::Value(description));
    connection.response(answer);
}

bool removeSuppression(Context *context, const Fields &fields)
{
    const char *value = fields.text("value");
    return value != nullptr && change(context,
                                      [&](Database::Connection &database) {
                                          return execute(database, Database::q_delete_suppression_value,
                                                         Database::UpdateFlag::suppressions, value);
                                      });
}

} // namespace

void Pauses::onGet(Context *context, Connection &connection, const Norvander::Httpd::Header &)
{
    // the web loop's clock, read on its own thread; a pause runs out in whole seconds
    const auto now = static_cast<int64_t>(context->loop()->now());
    handle_get_view(context, connection,
                    [context, server = identity(context), now](Norvander::Sql::Connection &database)
                    {
                        Norvander::Sql::Statement statement(&database, Database::q_select_paused);
                        statement << server << Norvander::Sql::BigInteger(now);
                        return pooled<PausesData>(context, Norvander::Sql::Rows(statement));
                    });
}

void Pauses::onPost(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                    const Norvander::Httpd::Variables &variables)
{
    post(context, connection, Fields(variables), addPause);
}

void Pauses::onPost(Context *context, Connection &connection, const Norvander::Httpd::Header &, const Authenticated &,
                    const Norvander::JSON::Value &body)
{
    if (!object(connection, body)) return;
    post(context, connection, Fields(body), addPause);
}

void Pauses::onDelete(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                      const Norvander::Httpd::Variables &variables)
{
    V1::remove(context, connection, Fields(variables), removePause);
}

void Pauses::onDelete(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                      const Norvander::JSON::Value &body)
{
    if (!object(connection, body)) return;
    V1::remove(context, connection, Fields(body), removePause);
}

bool Pauses::create(Context *context, const char *pool, const char *mta, const char *domain, const char *ip,
                    const char *tag, bool cluster, int64_t expire)
{
    const auto columns = pause(context, pool, mta, domain, ip);
    return columns && expiry(expire) &&
           write(context,
                 [&](Database::Connection &database)
                 {
                     return execute(database, Database::q_insert_paused, Database::UpdateFlag::pauses, columns->first,
                                    columns->second, std::string(tag != nullptr ? tag : ""), server(context, cluster),
                                    Norvander::Sql::BigInteger(expire));
                 });
}

bool Pauses::remove(Context *context, const char *pool, const char *mta, const char *domain, const char *ip,
                    const char *tag, bool cluster)
{
    const auto columns = pause(context, pool, mta, domain, ip);
    return columns && change(context,
                             [&](Database::Connection &database)
                             {
                                 return execute(database, Database::q_delete_paused_localip_target,
                                                Database::UpdateFlag::pauses, columns->first, columns->second,
                                                std::string(tag != nullptr ? tag : ""), server(context, cluster));
                             });
}

void Errors::onGet(Context *context, Connection &connection, const Norvander::Httpd::Header &)
{
    handle_get_view(context, connection,
                    [context, server = identity(context)](Norvander::Sql::Connection &database)
                    { return pooled<ErrorsData>(context, select(database, Database::q_select_errors, server)); });
}

void Errors::onPost(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                    const Norvander::Httpd::Variables &variables)
{
    post(context, connection, Fields(variables), addError);
}

void Errors::onPost(Context *context, Connection &connection, const Norvander::Httpd::Header &, const Authenticated &,
                    const Norvander::JSON::Value &body)
{
    if (!object(connection, body)) return;
    post(context, connection, Fields(body), addError);
}

void Errors::onDelete(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                      const Norvander::Httpd::Variables &variables)
{
    V1::remove(context, connection, Fields(variables), removeError);
}

void Errors::onDelete(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                      const Norvander::JSON::Value &body)
{
    if (!object(connection, body)) return;
    V1::remove(context, connection, Fields(body), removeError);
}

bool Errors::create(Context *context, const char *pool, const char *mta, const char *domain, const char *tag,
                    bool cluster, int code, const char *extended, const char *description)
{
    if (code < 200 || code > 599) return false;
    // a domain the settings cannot read would be loaded as a rule that never applies
    if (domain != nullptr && *domain != '\0' && !hostname(domain, false)) return false;
    const auto from = source(context, pool, mta);
    auto text = [](const char *value) { return std::string(value != nullptr ? value : ""); };
    return from && write(context,
                         [&](Database::Connection &database)
                         {
                             return execute(database, Database::q_insert_error, Database::UpdateFlag::errors,
                                            from->first, from->second, text(domain), text(tag), code, text(extended),
                                            text(description), server(context, cluster), 1);
                         });
}

bool Errors::remove(Context *context, const char *pool, const char *mta, const char *domain, const char *tag,
                    bool cluster)
{
    const auto from = source(context, pool, mta);
    auto text = [](const char *value) { return std::string(value != nullptr ? value : ""); };
    return from &&
           change(context,
                  [&](Database::Connection &database)
                  {
                      return execute(database, Database::q_delete_error_combination, Database::UpdateFlag::errors,
                                     from->first, from->second, text(domain), text(tag), server(context, cluster));
                  });
}

void ExternalMtas::onGet(Context *context, Connection &connection, const Norvander::Httpd::Header &)
{
    handle_get_rows<ExternalMtasData>(context, connection, Database::q_select_external_mtas, identity(context));
}

void ExternalMtas::onPost(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                          const Norvander::Httpd::Variables &variables)
{
    post(context, connection, Fields(variables), addExternalMta);
}

void ExternalMtas::onPost(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                          const Authenticated &, const Norvander::JSON::Value &body)
{
    if (!object(connection, body)) return;
    post(context, connection, Fields(body), addExternalMta);
}

void ExternalMtas::onDelete(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                            const Norvander::Httpd::Variables &variables)
{
    V1::remove(context, connection, Fields(variables), removeExternalMta);
}

void ExternalMtas::onDelete(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                            const Norvander::JSON::Value &body)
{
    if (!object(connection, body)) return;
    V1::remove(context, connection, Fields(body), removeExternalMta);
}

bool ExternalMtas::create(Context *context, const char *local_ip, const char *public_ip, const char *connect_ip,
                          int connect_port, const char *protocol)
{
    if (local_ip == nullptr || public_ip == nullptr || protocol == nullptr) return false;
    // what the settings would not load, the delete (which finds an MTA among the loaded ones) could never remove:
    // a public address that is none or the any address, a local one that is no address, a proxy that is neither an
    // address nor a host name
    if (!numeric(public_ip) || Local::any(Norvander::Dns::IpAddress(public_ip, false))) return false;
    if (*local_ip != '\0' && !numeric(local_ip)) return false;
    const bool connects = connect_ip != nullptr && *connect_ip != '\0';
    if (connects && !numeric(connect_ip) && !hostname(connect_ip, true)) return false;
    // a proxy is a host to connect to
    if (!connects && (V1::protocol(protocol, "http") || V1::protocol(protocol, "socks"))) return false;
    if (connect_port < 1 || connect_port > 65535) return false;
    return write(context,
                 [&](Database::Connection &database)
                 {
                     return execute(database, Database::q_insert_external_mta, Database::UpdateFlag::externalmtas,
                                    std::string(public_ip), std::string(local_ip),
                                    std::string(connects ? connect_ip : ""), connect_port, std::string(protocol),
                                    identity(context), 1);
                 });
}

bool ExternalMtas::remove(Context *context, const char *public_ip)
{
    Norvander::Dns::IpAddress address;
    try
    {
        address = Norvander::Dns::IpAddress(public_ip, false);
    }
    catch (const std::exception &)
    {
        return false;
    }
    if (Local::any(address)) return false;
    // the rows as last loaded: enabled ones of this instance and of the cluster
    const auto snapshot = context->snapshot();
    if (!snapshot || !snapshot->externalmtas()) return false;
    const auto mta = snapshot->externalmtas()->get(address);
    if (!mta) return false;
    return change(context,
                  [&](Database::Connection &database)
                  {
                      return execute(database, Database::q_delete_external_mta, Database::UpdateFlag::externalmtas,
                                     Norvander::Sql::BigInteger(static_cast<int64_t>(mta->id())));
                  });
}

void Suppressions::onGet(Context *context, Connection &connection, const Norvander::Httpd::Header &)
{
    handle_get_rows<SuppressionsData>(context, connection, Database::q_select_suppressions);
}

void Suppressions::onPost(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                          const Norvander::Httpd::Variables &variables)
{
    post(context, connection, Fields(variables), addSuppression);
}

void Suppressions::onPost(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                          const Authenticated &, const Norvander::JSON::Value &body)
{
    if (!object(connection, body)) return;
    post(context, connection, Fields(body), addSuppression);
}

void Suppressions::onDelete(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                            const Norvander::Httpd::Variables &variables)
{
    V1::remove(context, connection, Fields(variables), removeSuppression);
}

void Suppressions::onDelete(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                            const Norvander::JSON::Value &body)
{
    if (!object(connection, body)) return;
    V1::remove(context, connection, Fields(body), removeSuppression);
}

bool Suppressions::create(Context *context, const std::string &value, const char *type, int code, const char *extended,
                          const char *description)
{
    if (code < 500 || code > 599 || type == nullptr) return false;
    const size_t at = value.rfind('@');
    if (std::strcmp(type, "address") == 0)
    {
        // only the domain part is a name to check
        if (at == std::string::npos || !hostname(value.c_str() + at + 1, true)) return false;
    }
    else if (std::strcmp(type, "domain") != 0 || at != std::string::npos || !hostname(value.c_str(), true))
        return false;
    return write(context,
                 [&](Database::Connection &database)
                 {
                     return execute(database, Database::q_insert_suppression, Database::UpdateFlag::suppressions, value,
                                    code, std::string(extended != nullptr ? extended : ""),
                                    std::string(description != nullptr ? description : ""), 1);
                 });
}

PausesData::PausesData(const Norvander::Sql::Rows &rows, const Local::Pools &pools)
    : Norvander::JSON::Value(fjson_type_array)
{
    for (const auto &row : rows)
    {
        auto object = picked(row, {"tag", "cluster"}, {"tag"});
        object.set("expire", Norvander::JSON::Value(
                                 static_cast<int64_t>(std::strtoll(row["expire"].str().c_str(), nullptr, 10))));
        try
        {
            const Local::Source from(row["localip"].str());
            const Local::Target to(row["target"].str());
            if (!describe(object, from, pools)) continue;
            if (to.hasDomain())
                object.set("domain", Norvander::JSON::Value(to.hostname.utf8()));
            else if (to.hasAddress())
                object.set("ip", Norvander::JSON::Value(DNS::Printable(to.ip).data()));
        }
        catch (const std::exception &)
        {
            continue;
        }
        append(object);
    }
}

ErrorsData::ErrorsData(const Norvander::Sql::Rows &rows, const Local::Pools &pools)
    : Norvander::JSON::Value(fjson_type_array)
{
    for (const auto &row : rows)
    {
        if (!enabled(row)) continue;
        auto object = picked(row, {"cluster", "domain", "tag", "code", "extended", "description"},
                             {"domain", "tag", "extended", "description"});
        object.set("code", Norvander::JSON::Value(stored(row["code"].str().c_str())));
        try
        {
            // an address other than the any address wins over the pool
            if (!describe(object, Local::Source(row["pool_id"].str(), row["localip"].str()), pools)) continue;
        }
        catch (const std::exception &)
        {
            continue;
        }
        append(object);
    }
}

ExternalMtasData::ExternalMtasData(const Norvander::Sql::Rows &rows) : Norvander::JSON::Value(fjson_type_array)
{
    for (const auto &row : rows)
    {
        auto object = picked(row, {"connect_ip", "connect_port", "protocol", "cluster"});
        object.set("public_ip", Norvander::JSON::Value(row["ip"].str()));
        object.set("local_ip", Norvander::JSON::Value(row["bind_ip"].str()));
        append(object);
    }
}

SuppressionsData::SuppressionsData(const Norvander::Sql::Rows &rows) : Norvander::JSON::Value(fjson_type_array)
{
    for (const auto &row : rows)
    {
        if (!enabled(row)) continue;
        auto object = picked(row, {"value", "code", "extended", "description"}, {"extended", "description"});
        object.set("code", Norvander::JSON::Value(stored(row["code"].str().c_str())));
        const std::string value = row["value"].str();
        object.set("type", Norvander::JSON::Value(value.find('@') != std::string::npos ? "address" : "domain"));
        append(object);
    }
}

} // namespace Web::V1
