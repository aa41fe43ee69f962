#include "web/console/rest.h"

#include "application/application.h"
#include "database/connection.h"
#include "database/json.h"
#include "database/queries.h"
#include "database/snapshot.h"
#include "dns/resolver/ip.h"
#include "httpd/connection.h"
#include "httpd/header.h"
#include "httpd/variables.h"
#include "local/deliveryqueries.h"
#include "local/pools.h"
#include "rabbitmq/connection.h"
#include "rabbitmq/publishers.h"
#include "sql/connection.h"
#include "sql/rows.h"
#include "web/console/authenticated.h"
#include "web/console/connection.h"
#include "web/console/context.h"
#include "web/console/getframe.h"
#include "web/console/restframe.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace Web::V1
{

void Pauses::onGet(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void Pauses::onPost(Context *, Connection &connection, const Norvander::Httpd::Header &,
                    const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void Pauses::onPost(Context *, Connection &connection, const Norvander::Httpd::Header &, const Authenticated &,
                    const Norvander::JSON::Value &)
{
    connection.response(503);
}

void Pauses::onDelete(Context *, Connection &connection, const Norvander::Httpd::Header &,
                      const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void Pauses::onDelete(Context *, Connection &connection, const Norvander::Httpd::Header &,
                      const Norvander::JSON::Value &)
{
    connection.response(503);
}

void Errors::onGet(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void Errors::onPost(Context *, Connection &connection, const Norvander::Httpd::Header &,
                    const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void Errors::onPost(Context *, Connection &connection, const Norvander::Httpd::Header &, const Authenticated &,
                    const Norvander::JSON::Value &)
{
    connection.response(503);
}

void Errors::onDelete(Context *, Connection &connection, const Norvander::Httpd::Header &,
                      const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void Errors::onDelete(Context *, Connection &connection, const Norvander::Httpd::Header &,
                      const Norvander::JSON::Value &)
{
    connection.response(503);
}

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

void ExternalMtas::onGet(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void ExternalMtas::onPost(Context *, Connection &connection, const Norvander::Httpd::Header &,
                          const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void ExternalMtas::onPost(Context *, Connection &connection, const Norvander::Httpd::Header &, const Authenticated &,
                          const Norvander::JSON::Value &)
{
    connection.response(503);
}

void ExternalMtas::onDelete(Context *, Connection &connection, const Norvander::Httpd::Header &,
                            const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void ExternalMtas::onDelete(Context *, Connection &connection, const Norvander::Httpd::Header &,
                            const Norvander::JSON::Value &)
{
    connection.response(503);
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

void Suppressions::onGet(Context *, Connection &connection, const Norvander::Httpd::Header &)
{
    connection.response(503);
}

void Suppressions::onPost(Context *, Connection &connection, const Norvander::Httpd::Header &,
                          const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void Suppressions::onPost(Context *, Connection &connection, const Norvander::Httpd::Header &, const Authenticated &,
                          const Norvander::JSON::Value &)
{
    connection.response(503);
}

void Suppressions::onDelete(Context *, Connection &connection, const Norvander::Httpd::Header &,
                            const Norvander::Httpd::Variables &)
{
    connection.response(503);
}

void Suppressions::onDelete(Context *, Connection &connection, const Norvander::Httpd::Header &,
                            const Norvander::JSON::Value &)
{
    connection.response(503);
}

} // namespace Web::V1
