// The views of the simple settings tables: forced errors, suppressions, external MTAs,
// REST tokens, pools and their IPs, pauses, the VAPID key and push subscriptions.
#include "web/console/views.h"

#include "config/file.h"
#include "database/json.h"
#include "database/queries.h"
#include "foundation/event/childloop.h"
#include "httpd/variables.h"
#include "local/deliveryqueries.h"
#include "web/console/connection.h"
#include "web/console/context.h"
#include "web/console/getframe.h"
#include "web/console/rowviews.h"
#include "web/form/fields.h"

#include <cstdint>
#include <string>

namespace Web
{

namespace
{

int32_t server(Context *context)
{
    return context->config().identifier();
}

int32_t id(const Norvander::Httpd::Header &header)
{
    return looked(variables(header), "id");
}

} // namespace

void handle_get_errors(Context *context, Connection &connection, const Norvander::Httpd::Header &)
{
    handle_get_rows<ErrorsData>(context, connection, Database::q_select_errors, server(context));
}

void handle_get_error(Context *context, Connection &connection, const Norvander::Httpd::Header &header)
{
    handle_get_row<ErrorData>(context, connection, Database::q_select_error, id(header));
}

void handle_get_suppressions(Context *context, Connection &connection, const Norvander::Httpd::Header &)
{
    handle_get_rows<SuppressionsData>(context, connection, Database::q_select_suppressions);
}

void handle_get_external_mtas(Context *context, Connection &connection, const Norvander::Httpd::Header &)
{
    handle_get_rows<ExternalMtasData>(context, connection, Database::q_select_external_mtas, server(context));
}

void handle_get_rest_tokens(Context *context, Connection &connection, const Norvander::Httpd::Header &)
{
    handle_get_rows<Database::Json>(context, connection, Database::q_select_rest_token_names);
}

void handle_get_pools(Context *context, Connection &connection, const Norvander::Httpd::Header &)
{
    handle_get_rows<Database::Json>(context, connection, Database::q_select_pools);
}

void handle_get_pool(Context *context, Connection &connection, const Norvander::Httpd::Header &header)
{
    auto query = variables(header);
    if (int32_t pool = looked(query, "id"); pool != 0)
        return handle_get_row<Database::Json>(context, connection, Database::q_select_pool, pool);
    const char *name = query.get("name");
    // neither a pool id nor a name, not even an empty one
    if (name == nullptr) return connection.close(400, "");
    handle_get_view(context, connection,
                    [name = std::string(name)](Norvander::Sql::Connection &database) -> Norvander::JSON::Value
                    {
                        Norvander::Sql::Statement statement(&database, Database::q_select_pool_name);
                        statement << name;
                        Norvander::Sql::Rows rows(statement);
                        if (rows.empty()) throw 404;
                        return Database::Json(*rows.begin());
                    });
}

void handle_get_pool_ips(Context *context, Connection &connection, const Norvander::Httpd::Header &header)
{
    if (int32_t pool = id(header); pool != 0)
        return handle_get_rows<Database::Json>(context, connection, Database::q_select_pool_ips, pool);
    handle_get_rows<Database::Json>(context, connection, Database::q_select_pools_ips);
}

void handle_get_paused(Context *context, Connection &connection, const Norvander::Httpd::Header &)
{
    // the web loop's clock, read on its own thread; a pause runs out in whole seconds
    auto now = static_cast<int64_t>(context->loop()->now());
    handle_get_view(context, connection,
                    [server = server(context), now](Norvander::Sql::Connection &database) -> Norvander::JSON::Value
                    {
                        Norvander::Sql::Statement statement(&database, Database::q_select_paused);
                        statement << server << Norvander::Sql::BigInteger(now);
                        return PausedData(Norvander::Sql::Rows(statement));
                    });
}

void handle_get_vapid(Context *context, Connection &connection, const Norvander::Httpd::Header &)
{
    handle_get_view(context, connection,
                    [](Norvander::Sql::Connection &database) -> Norvander::JSON::Value
                    {
                        Norvander::Sql::Rows rows(&database, Database::q_select_vapid);
                        if (rows.empty()) throw 404;
                        // the private key stays in the database
                        auto row = *rows.begin();
                        Norvander::JSON::Value key(fjson_type_object);
                        key.set("public", Norvander::JSON::Value(row["public"].str()));
                        key.set("subject", Norvander::JSON::Value(row["subject"].str()));
                        return key;
                    });
}

void handle_get_subscriptions(Context *context, Connection &connection, const Norvander::Httpd::Header &)
{
    handle_get_rows<SubscriptionsData>(context, connection, Database::q_select_notification_subscriptions);
}

} // namespace Web
