#pragma once
/*
 * The console's route tables: one per method and body type, each a constant array of rows that ends with a row
 * whose path is null. GET and form rows match their path exactly and say whether the route needs a login; JSON rows
 * (REST under /v1/) match a prefix that the path ends with or continues with "/", and always need an authenticated
 * request, as do the WebSocket rows. The dispatch takes the first matching row of a table.
 *
 * The management web server and its frame (namespace `Web`): `Server` (built and destroyed on the main thread) runs
 * a `Norvander::Httpd::Server` on a `Norvander::Event::ChildLoop` in the thread "web", listening on every
 * "www-port" on every "www-ip" and, with a certificate and key, on every "www-secure-port" (plain ports then
 * redirect; "Port N for the internal webserver could not be opened", ": Kestrom must be started by root" below
 * 1024); each GET, POST and DELETE is attributed (`Authenticated`: a bearer token whose SHA-256 hex is among the
 * snapshot's `Local::Tokens`, split by `Authorization`, after the cookie "session" whose SHA-256 hex names a valid
 * `Sessions::Session`), written to the www log (`Log::Www`, the query of /publickey left out; HEAD answers 501
 * unlogged) and looked up in the six tables of `routes.h` (`get_methods`, `post_methods`, `delete_methods` by exact
 * path with a needs-login flag; `post_rest_methods`, `delete_rest_methods` by prefix for JSON bodies, which must be
 * authenticated, "application/json" and not null, in that order: 401, 400, 404; `connect_methods` for upgrades: 404
 * with "www-management-only", 403 without login, a thrown int is the status, anything else 500), served through one
 * `Routes` struct (tests bring their own rows); a GET without a row goes to the document directory
 * (`Norvander::Httpd::Directory`, "www-cache-control" as an extra header; an unusable "www-dir" is one warning and
 * no files); every handler is declared in its family's header (`login.h`; `views.h`, the settings views; `rest.h`,
 * the REST resources `Web::V1::*` on the frame of `restframe.h` (`V1::Fields`, a request's form or JSON fields
 * copied for the worker; `post` and `remove` on an "httpd" worker, deletes included; `write`/`change` over a
 * `Database::Connection` announced before the answer; refusals a bare status that closes), /v1/inject handing
 * records to the next publisher from the main loop and answering 503 when there is no inbox queue, /v1/pauses,
 * /v1/errors, /v1/externalmtas and /v1/suppressions naming sources and pools through `Local::Source` and the
 * snapshot's `Local::Pools` (an external MTA is deleted through the snapshot's `Local::ExternalMtas`), a JSON body
 * that is no object refused; `edits.h`, the forms of pools, MTAs, errors, pauses, suppressions and tokens;
 * `capacity.h`, capacities with their rules, warm-up schedules and flood responses, the list built from one read of
 * all rules, a schedule's states being those of the pairs its rules name; `rules.h`, response and rewrite rules;
 * `dkim.h`, keys imported only when they load as `DKIM::Key` reads them, pairs of 1024 to 4096 bits made on a
 * worker, a key's view checked as delivery checks it; `routing.h`, MX pattern and IP range groups, host names and
 * local rules, the rule tool running its expression on a worker; `streams.h`, /events, /log and /logfile;
 * `monitor.h`, /monitor (403 without "render-enabled", 400 for a bad "from" or "to", the spy built on the main
 * loop); `live.h`, the running server's state (each view read and built on the main loop by a task that an "httpd"
 * worker waits for and then answers, its values copied, none shared with the state; /loggedon on the web thread);
 * `push.h`, push subscriptions (stored and removed announcing the notifications group), the test notification and
 * revive; `tools.h`, lookups, the configuration file masked as the command line is (`Config::maskedFile`) and the
 * attempt log's files), and one not built yet answers 503 with an empty body (a connect handler throws 503); the
 * settings views (`views.cpp`: errors, suppressions, external MTAs, REST tokens without their stored hash, pools
 * and pool IPs, pauses, the VAPID key without its private half, push subscriptions without the browser's
 * subscription) stand on the GET frame (`getframe.h`: `handle_get_rows` in both forms and `handle_get_row` over a
 * `Sql::Connection` kept by the "httpd" workers in the server's default character set (`keptdatabase.h`), a missing row
 * 404, any failure 500, bodies empty and nothing logged) and the view types of `rowviews.h`; the rule views and edits
 * (`rules.cpp`) show a row's stored JSON "value" as members of its element, never a smarthost's password, match
 * /responsematches against the snapshot's loaded `Responses::Settings`, and run their reorders, cascading deletes and
 * crosses as `RuleWork` functions; the form frame (`formframe.h`: `handle_post_query` with a copy of the posted fields,
 * `insert_or_update` by id with the new row's id, `handle_delete_query` always an empty 200) and the conversions of
 * `conversions.h` (`DateTime`, filled with 64 bits; `RandomToken`; `ResultData`) serve the form handlers; the edits of
 * `edits.cpp` (one work per POST in `Web::Edits`; a pool IP taken over from its pool answers "stolen", a new REST token
 * is answered once and only its SHA-256 hex stored, an MTA name must be a domain and nothing more); the TLS context is
 * rebuilt on the main loop when the watched certificate or key changes, kept only when the pair matches, and installed
 * by the web thread (`Norvander::Httpd::Server::context`), old ones kept until the server goes. `Context`
 * (configuration, the snapshot in an `AtomicSharedPointer` that the application replaces, the attempt log, the
 * `Auth::Context` of "www-auth", and `application()`, which queues a task for the main loop through `Instructions`: run
 * in order, a throwing task logged as "Error while handling request - " and marked done like the others, closed by
 * `stop()` before the join so that waiters are released unrun and answer 503); it is the `Database::ChangeHandler` of
 * each request's `Database::Connection`, whose changed groups it publishes from the main loop through
 * `Cluster::Connection::publish`. `Connection`, the copyable request handle: `thread` and `query` on the bounded
 * "httpd" pool (a thrown int is the status, a runtime error 500 with an info line, `query`'s result {"id": n} or an
 * empty 200, its database connection given back to the kept ones after the answer), `login`/`logout` (the "session"
 * cookie with `CookieOptions`: Expires, SameSite, HttpOnly, and Secure over TLS) and `redirect`. `Sessions` (built
 * before the context, destroyed after it): the login sessions as the SHA-256 hex of each `SessionID` (MD5 of a
 * `UniqueKey` in Base64, 24 characters), loaded from "sessions" at construction, valid up to their expiry second by the
 * web loop's clock, under one lock; a thread "web-sessions" on its own loop writes each wake-up's inserts and deletes
 * over one connection of its own (a refused statement skipped, a batch that cannot be written dropped with "[Web]
 * failed to modify session: ") and drops expired sessions every 60 seconds, rows staying until a logout. POST /login
 * (`login.h`) starts a self-freeing `LoginHandler` on the context's engine ("kestrom" without a user name, an empty
 * password without one): a success adds a session and answers `login`, a failure 401; a verdict for a connection
 * the browser left makes no session and only lets the connection go; the checks still running at `stop()` are
 * cancelled and answered 503, any left when the context goes cancelled before its engine. `Pool` (a `Sockets`: the
 * websockets `Thread` and the registry of /monitor's free spies, which the SMTP workers get too) is the console's
 * WebSocket pool, made before the server and destroyed after its thread is joined. The thread ("websockets", own
 * loop) takes every streaming WebSocket over from the web loop after the hand-over; each stream's `Socket` queues
 * values and pings from any thread and writes them on a wake-up as `Buffer` messages, then the pings, nothing more
 * until the output drained (the endpoint's onWritable), and closes with 1008 and drops what waits once 10,000
 * values wait; at `close` (the application's stop) every stream is closed with 1001, and the thread's end waits up
 * to 3 seconds for the peers' answers and lets go of the rest. "/events" builds a `Monitor` on the main loop (a
 * `Status::Monitor`): from "from", "to", "tag" and "smarthost" it follows the root, a pool, an MTA, a remote IP, a
 * domain group or a pair (none for an MTA and an address of the other family), waits through a `Resolver` (pool id
 * or MTA address kept, not the object) for a domain without a group, replays the last 60 seconds (one per idle
 * pass, at most 6 a second), sends the "pool" and "mta" catalogue, and is destroyed on the main loop after the
 * close and every resolver's answer. "/log" and "/logfile" hand the query and the snapshot to the attempt log's
 * `monitor` and `downloader`, whose live monitors the application closes and waits for (`Log::Attempts::close`)
 * before the web server goes; the server reaches the application only through its header's inline accessors.
 *
 * It links: web_sockets, notifications, status, log, httpd, auth, capacity, cluster, rabbitmq, local, responses,
 * rewrites, mime, openssl, sql, web_form, config, database, dkim, status, foundation_event, foundation_filter,
 * foundation_json, foundation_toolbox, foundation_logging, global.
 */
#include "web/console/handlers.h"

#include <cstddef>

namespace Web
{

struct GetRoute
{
    const char *path;
    GetHandler handler;
    bool login;
};

struct FormRoute
{
    const char *path;
    FormHandler handler;
    bool login;
};

struct RestPostRoute
{
    const char *path;
    RestPostHandler handler;
};

struct RestDeleteRoute
{
    const char *path;
    RestDeleteHandler handler;
};

struct ConnectRoute
{
    const char *path;
    ConnectHandler handler;
};

extern const GetRoute get_methods[];
extern const FormRoute post_methods[];
extern const FormRoute delete_methods[];
extern const RestPostRoute post_rest_methods[];
extern const RestDeleteRoute delete_rest_methods[];
extern const ConnectRoute connect_methods[];

/// The six tables that one server dispatches to: the console's own unless a test serves rows of its own.
struct Routes
{
    const GetRoute *get = get_methods;
    const FormRoute *post = post_methods;
    const FormRoute *remove = delete_methods;
    const RestPostRoute *postRest = post_rest_methods;
    const RestDeleteRoute *deleteRest = delete_rest_methods;
    const ConnectRoute *connect = connect_methods;
};

/// The first row from `rows` on whose path equals the `size` bytes at `path`; null when none does.
template <typename Row> const Row *exact(const Row *rows, const char *path, size_t size)
{
    for (; rows->path != nullptr; ++rows)
    {
        size_t i = 0;
        while (i < size && rows->path[i] == path[i] && rows->path[i] != '\0')
            ++i;
        if (i == size && rows->path[i] == '\0') return rows;
    }
    return nullptr;
}

/// The first row whose path is the path, or the path's part before a "/"; null when none is.
template <typename Row> const Row *prefix(const Row *rows, const char *path, size_t size)
{
    for (; rows->path != nullptr; ++rows)
    {
        size_t i = 0;
        while (rows->path[i] != '\0' && i < size && rows->path[i] == path[i])
            ++i;
        if (rows->path[i] == '\0' && (i == size || path[i] == '/')) return rows;
    }
    return nullptr;
}

} // namespace Web
