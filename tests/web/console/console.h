#pragma once
/*
 * The console tests' fixture: one real Application per test binary, over the private broker (tests/fixtures/rabbitmq)
 * and SQLite settings, with its console and SMTP on 127.0.0.1 at free ports and a private resolv.conf that names a
 * silent name server (127.0.120.53). Further web servers (a Site) run over the same application with options and
 * rows of their own. curl drives them while the test runs the main loop, so that the console's work on the main loop
 * gets done.
 */
#include "application/application.h"
#include "config/helpers.h"
#include "database/lines.h"
#include "web/console/routes.h"
#include "web/console/server.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Norvander::Sql
{
class Connection;
}
namespace RabbitMQTest
{
class Client;
}

namespace ConsoleTest
{

using Lines = DatabaseTest::Lines;

constexpr const char *nameserver = "127.0.120.53";

/// An answer as curl saw it.
struct Reply
{
    /// 0 when curl got no answer.
    long status = 0;
    /// The header block, with its lines ending in CR LF.
    std::string headers;
    std::string body;
    /// What curl said on standard error.
    std::string error;

    /// The value of the first header of that name (any case); empty when absent.
    std::string header(const std::string &name) const;
    /// Every value of that name, in order.
    std::vector<std::string> all(const std::string &name) const;
};

/// Expects a 200 JSON answer whose value is the expected one, member order included.
void same(const Reply &reply, const char *expected);
/// Expects an answer with that status and nothing in its body.
void empty(const Reply &reply, long status);

/// The shared application and what the tests do with it, on the main loop's thread.
class Console
{
public:
    /// Built on the first call; the binary's broker must be up.
    static Console &get();
    /// Destroys the application (the binary's end).
    static void release();
    /// Options of the application beyond the fixture's (a later one wins), for a binary of its own: before get().
    static void options(const std::vector<std::string> &extra);

    Application &application() { return *_application; }
    const Config::File &config() const { return *_config; }
    uint16_t port() const { return _port; }
    std::string url(const std::string &path) const;

    /// Runs a statement on the settings database.
    void exec(const std::string &statement);
    /// Each row of a query on the settings database (a connection of its own), its columns joined by "|".
    std::vector<std::string> rows(const std::string &query) const;
    /// Deletes every row of a settings table, and lets its ids count from 1 again.
    void clear(const std::string &table);
    /// Stores `token` for `name` as the settings keep it (its SHA-256), reloads the tokens and waits until the
    /// console's snapshot holds them.
    void token(const std::string &name, const std::string &token);
    /// Removes every stored token, likewise.
    void tokens();

    /// Runs the main loop until `done` or `seconds` passed; whether `done` held.
    bool until(const std::function<bool()> &done, double seconds = 20);
    /// Runs curl with these arguments (and -sS, a time limit of `seconds`) in a child while the main loop runs.
    Reply curl(const std::vector<std::string> &arguments, int seconds = 10);
    /// A form request (`method` with each field URL-encoded) to `path`, with the authorization header `bearer`.
    Reply form(const std::string &bearer, const char *method, const std::string &path,
               const std::vector<std::pair<std::string, std::string>> &fields);
    /// The status of each URL, fetched in turn by one curl with these arguments.
    std::vector<long> statuses(const std::vector<std::string> &arguments, const std::vector<std::string> &urls);
    /// Runs the command (standard output and error to these files) while the main loop runs, so that its links to
    /// the broker keep their heartbeats, and kills it after `seconds`; false when it could not.
    bool spawn(std::vector<std::string> command, const std::string &output, const std::string &error,
               double seconds = 30);

private:
    Console();
    void reload();

    ConfigTest::Build _build;
    std::unique_ptr<Config::File> _config;
    std::unique_ptr<Norvander::Sql::Connection> _db;
    std::unique_ptr<Application> _application;
    uint16_t _port = 0;
};

/// Requests to the console with one authorising header line (a bearer token's), and checks of their answers.
class Bearer
{
public:
    explicit Bearer(std::string header) : _header(std::move(header)) {}

    Reply get(const std::string &path) const;
    Reply send(const char *method, const std::string &path, const std::string &body) const;
    Reply post(const std::string &path, const std::string &body) const { return send("POST", path, body); }
    /// Expects a 200 JSON answer to the GET of `path`, whose value is the expected one.
    void same(const std::string &path, const char *expected) const;
    /// Expects an answer with that status and nothing in its body to the GET of `path`.
    void empty(const std::string &path, long status) const;

private:
    std::string _header;
};

/// A web server of its own over the shared application: its options, its rows, its www log, a free plain port.
class Site
{
public:
    /// `sessions`: the database of its login sessions, when not the application's.
    explicit Site(const std::vector<std::string> &options = {}, const Web::Routes &routes = Web::Routes(),
                  bool secure = false, const Config::Database *sessions = nullptr);
    ~Site();

    Web::Server &server() { return *_server; }
    const Config::File &config() const { return *_config; }
    uint16_t port() const { return _port; }
    /// The secure port when one was asked for; 0 otherwise.
    uint16_t securePort() const { return _securePort; }
    std::string url(const std::string &path) const;
    std::string secureUrl(const std::string &path) const;
    /// The lines of its www log once it holds at least `count` (within five seconds).
    std::vector<std::string> www(size_t count);
    const TempDir &dir() const { return _build.dir(); }

private:
    ConfigTest::Build _build;
    uint16_t _port;
    uint16_t _securePort = 0;
    std::unique_ptr<Config::File> _config;
    Config::DirectoryPool _directories;
    std::unique_ptr<Web::Server> _server;
};

/// A request with a JSON body and the status it should get.
struct Request
{
    const char *method;
    const char *path;
    const char *body;
    long status;
};

/// The SQLite settings file moved away and a directory in its place, so that every statement fails, until restored.
class DatabaseGone
{
public:
    explicit DatabaseGone(const Config::File &config);
    ~DatabaseGone() { restore(); }
    DatabaseGone(const DatabaseGone &) = delete;
    DatabaseGone &operator=(const DatabaseGone &) = delete;

    /// Puts the file back; whether it was.
    bool restore();

private:
    std::string _file, _away;
    bool _gone = false;
};

/// The reload announcements that a queue of its own, bound to the cluster exchange, receives.
class Announcements
{
public:
    /// Declares, empties and binds the queue, and consumes it from after every announcement of an earlier request.
    explicit Announcements(const std::string &queue);
    ~Announcements();

    /// The reload announcements that arrived while the main loop ran for `seconds`, or until `enough` of them did.
    std::vector<std::string> take(double seconds, size_t enough = SIZE_MAX);

private:
    std::unique_ptr<RabbitMQTest::Client> _client;
};

/// A self-signed certificate for `host` and its key, made by openssl in a directory of their own.
struct Pair
{
    explicit Pair(const std::string &host);
    /// Another certificate and key for the same host, over the files.
    void renew();

    TempDir dir;
    std::string host;
    std::string certificate = dir.path("cert.pem");
    std::string key = dir.path("key.pem");
};

/// The SHA-256 fingerprint of the certificate that a TLS server on 127.0.0.1 presents; empty without one.
std::string presented(uint16_t port);
/// The SHA-256 fingerprint of a certificate file.
std::string fingerprint(const std::string &certificate);

/// Whether `id` has the form of a session id: 22 characters of standard Base64, then "==".
bool base64id(const std::string &id);

/// A raw exchange with a server on 127.0.0.1: sends `request`, reads until the server closes (at most ten seconds).
std::string raw(uint16_t port, const std::string &request);

} // namespace ConsoleTest
