#pragma once
/*
 * The REST resources under /v1/: each one's handlers for GET, for POST and DELETE with a form body, and for POST and
 * DELETE with a JSON body, which the JSON tables reach by prefix (a path below the resource's takes its handler too).
 * Their fields, work placement and answers are those of restframe.h. A resource that is not built yet answers 503
 * with an empty body.
 */
#include "foundation/json/value.h"
#include "web/console/handlers.h"

namespace Norvander::Sql
{
class Connection;
class Rows;
} // namespace Norvander::Sql

namespace Web::V1
{

class Pauses
{
public:
    static void onGet(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
    static void onPost(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                       const Norvander::Httpd::Variables &variables);
    static void onPost(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                       const Authenticated &authenticated, const Norvander::JSON::Value &body);
    static void onDelete(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                         const Norvander::Httpd::Variables &variables);
    static void onDelete(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                         const Norvander::JSON::Value &body);
};

class Errors
{
public:
    static void onGet(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
    static void onPost(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                       const Norvander::Httpd::Variables &variables);
    static void onPost(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                       const Authenticated &authenticated, const Norvander::JSON::Value &body);
    static void onDelete(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                         const Norvander::Httpd::Variables &variables);
    static void onDelete(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                         const Norvander::JSON::Value &body);
};

/**
 * Records handed to the inbox queue: a posted JSON object gets "http" (who sent it, from which address and port) in
 * place of any member of that name and goes to the next publisher from the main loop; 503 when no inbox queue is
 * configured. The answer does not wait for the broker. Every other form of request is refused.
 */
class Inject
{
public:
    static void onGet(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
    static void onPost(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                       const Norvander::Httpd::Variables &variables);
    static void onPost(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                       const Authenticated &authenticated, const Norvander::JSON::Value &body);
    static void onDelete(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                         const Norvander::Httpd::Variables &variables);
    static void onDelete(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                         const Norvander::JSON::Value &body);
};

class ExternalMtas
{
public:
    static void onGet(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
    static void onPost(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                       const Norvander::Httpd::Variables &variables);
    static void onPost(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                       const Authenticated &authenticated, const Norvander::JSON::Value &body);
    static void onDelete(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                         const Norvander::Httpd::Variables &variables);
    static void onDelete(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                         const Norvander::JSON::Value &body);
};

/**
 * The pools by name: GET lists them, POST adds one ("name", "description" by default empty) and echoes it, DELETE
 * removes the one of "name" with its IPs. Names resolve through the settings snapshot, so a pool made a moment ago
 * is not found until the reload of the pools has been installed.
 */
class Pools
{
public:
    static void onGet(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
    static void onPost(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                       const Norvander::Httpd::Variables &variables);
    static void onPost(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                       const Authenticated &authenticated, const Norvander::JSON::Value &body);
    static void onDelete(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                         const Norvander::Httpd::Variables &variables);
    static void onDelete(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                         const Norvander::JSON::Value &body);

    /// Worker: the pool of that name and then its IPs; false when it is unknown, a statement fails or the database
    /// cannot be opened.
    static bool remove(Context *context, const char *name);
};

/**
 * The local IPs of a pool named "name": GET lists them ("name" from the query), POST adds "ip" (any text, stored as
 * it came) and echoes both, DELETE removes "ip" or, without one, every IP of the pool.
 */
class PoolIps
{
public:
    static void onGet(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
    static void onPost(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                       const Norvander::Httpd::Variables &variables);
    static void onPost(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                       const Authenticated &authenticated, const Norvander::JSON::Value &body);
    static void onDelete(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                         const Norvander::Httpd::Variables &variables);
    static void onDelete(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                         const Norvander::JSON::Value &body);

    /// Worker: whether the IP was stored; false for an unknown pool, a refused row or no database.
    static bool create(Context *context, const char *name, const char *ip);
    /// Worker: `ip` null removes every IP of the pool; whether the delete ran.
    static bool remove(Context *context, const char *name, const char *ip);
};

/// The pools as {"name", "description"}, in the rows' order.
class PoolsData : public Norvander::JSON::Value
{
public:
    explicit PoolsData(const Norvander::Sql::Rows &rows);
    ~PoolsData() override = default;
};

/// Pool IPs as {"localip", "name"}, the name read from the database row by row; without "name" when the pool's row is
/// missing.
class PoolIpsData : public Norvander::JSON::Value
{
public:
    PoolIpsData(Norvander::Sql::Connection &database, const Norvander::Sql::Rows &rows);
    ~PoolIpsData() override = default;
};

class Suppressions
{
public:
    static void onGet(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
    static void onPost(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                       const Norvander::Httpd::Variables &variables);
    static void onPost(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                       const Authenticated &authenticated, const Norvander::JSON::Value &body);
    static void onDelete(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                         const Norvander::Httpd::Variables &variables);
    static void onDelete(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                         const Norvander::JSON::Value &body);
};

} // namespace Web::V1
