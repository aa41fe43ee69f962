#pragma once
/*
 * The REST resources under /v1/: each one's handlers for GET, for POST and DELETE with a form body, and for POST and
 * DELETE with a JSON body, which the JSON tables reach by prefix (a path below the resource's takes its handler too).
 * Their fields, work placement and answers are those of restframe.h. A resource that is not built yet answers 503
 * with an empty body.
 */
#include "foundation/json/value.h"
#include "web/console/handlers.h"

#include <cstdint>
#include <string>

namespace Local
{
class Pools;
}
namespace Norvander::Sql
{
class Connection;
class Rows;
} // namespace Norvander::Sql

namespace Web::V1
{

/**
 * Delivery pauses by their combination: a source ("pool" by name, "default" for pool 0, or "mta" by its local
 * address), a destination ("domain" or remote "ip"), a "tag", and "cluster" (absent: every instance). POST stores one
 * until "expire" (epoch seconds, 0 for ever) and echoes what was given; DELETE removes those made by the very same
 * texts and flag. Absent fields are null pointers.
 */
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

    /// Worker: whether the pause was stored; a database that cannot be opened throws.
    static bool create(Context *context, const char *pool, const char *mta, const char *domain, const char *ip,
                       const char *tag, bool cluster, int64_t expire);
    /// Worker: whether the delete ran (matching nothing is a success).
    static bool remove(Context *context, const char *pool, const char *mta, const char *domain, const char *ip,
                       const char *tag, bool cluster);
};

/**
 * Forced errors by the same kind of combination, with a "domain" stored as it came. POST stores "code" (200 to 599),
 * "extended" and "description"; DELETE removes the enabled ones of exactly that combination.
 */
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

    /// Worker: whether the error was stored; a database that cannot be opened throws.
    static bool create(Context *context, const char *pool, const char *mta, const char *domain, const char *tag,
                       bool cluster, int code, const char *extended, const char *description);
    /// Worker: whether the delete ran.
    static bool remove(Context *context, const char *pool, const char *mta, const char *domain, const char *tag,
                       bool cluster);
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

/**
 * External MTAs of this instance: POST stores one ("local_ip", "public_ip", "connect_port", "protocol" nat, http or
 * socks in any case, "connect_ip" for a proxy), DELETE removes the loaded one whose range holds "public_ip", so a row
 * made a moment ago is not found until the reload of the external MTAs has been installed.
 */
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

    /// Worker: whether the row was stored; `connect_ip` may be null. A database that cannot be opened throws.
    static bool create(Context *context, const char *local_ip, const char *public_ip, const char *connect_ip,
                       int connect_port, const char *protocol);
    /// Worker: whether the matching loaded entry was deleted.
    static bool remove(Context *context, const char *public_ip);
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
};

/// Pool IPs as {"localip", "name"}, the name read from the database row by row; without "name" when the pool's row is
/// missing.
class PoolIpsData : public Norvander::JSON::Value
{
public:
    PoolIpsData(Norvander::Sql::Connection &database, const Norvander::Sql::Rows &rows);
};

/**
 * Suppressed recipients: POST stores a "value" of "type" "address" or "domain" with "code" (500 to 599), "extended"
 * and "description"; DELETE removes the row of "value", enabled or not.
 */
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

    /// Worker: whether the row was stored (a value stored already is refused); a database that cannot be opened throws.
    static bool create(Context *context, const std::string &value, const char *type, int code, const char *extended,
                       const char *description);
};

/// Unexpired pauses as {"tag", "cluster", "expire", "pool" or "mta", "domain" or "ip"}, empty ones left out; a row
/// whose source or target cannot be read, or whose pool the snapshot does not know, is left out.
class PausesData : public Norvander::JSON::Value
{
public:
    PausesData(const Norvander::Sql::Rows &rows, const Local::Pools &pools);
};

/// Enabled forced errors as {"cluster", "domain", "tag", "code", "extended", "description", "pool" or "mta"}, empty
/// texts left out; rows of an unreadable address or of a pool the snapshot does not know are left out.
class ErrorsData : public Norvander::JSON::Value
{
public:
    ErrorsData(const Norvander::Sql::Rows &rows, const Local::Pools &pools);
};

/// External MTAs, enabled or not, as {"connect_ip", "connect_port" (its text), "protocol", "cluster", "public_ip",
/// "local_ip"}.
class ExternalMtasData : public Norvander::JSON::Value
{
public:
    explicit ExternalMtasData(const Norvander::Sql::Rows &rows);
};

/// Enabled suppressions as {"value", "code", "extended", "description", "type"}, empty texts left out and the type
/// told by the value's at sign.
class SuppressionsData : public Norvander::JSON::Value
{
public:
    explicit SuppressionsData(const Norvander::Sql::Rows &rows);
};

} // namespace Web::V1
