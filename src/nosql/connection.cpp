/*
 * Chooses the storage backend from the scheme of an address and keeps it behind a shared core. The
 * address is checked before any core is made, so a malformed one makes the constructor throw.
 * Directory, SQL and MongoDB stores are passed as factories to a thread core, while HTTP and S3
 * addresses get a core of their own. The connection starts its core once constructed and closes it
 * on destruction.
 */
#include "nosql/connection.h"

#include "nosql/address.h"
#include "nosql/directorystore.h"
#include "nosql/failedcore.h"
#include "nosql/httpcore.h"
#include "nosql/mongostore.h"
#include "nosql/sqlstore.h"
#include "nosql/threadcore.h"

#include "sql/dsn.h"

#include <cctype>
#include <stdexcept>

namespace Norvander::NoSql
{

namespace
{

// Accepts 1 to 64 letters, digits and underscores with no leading digit: "nosql" passes, "2fa" and
// "a-b" do not.
bool identifier(const std::string &name)
{
    if (name.empty() || name.size() > 64 || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '_') return false;
    return true;
}

/// The value of the only query parameter allowed, or the fallback; any other parameter is refused.
std::string parameter(const Detail::Address &address, const std::string &text, const char *name, const char *fallback)
{
    std::string value = fallback;
    for (const auto &[key, given] : address.query)
    {
        if (key != name) Detail::Address::invalid(text);
        // When the parameter is repeated the last one wins, and "table=" replaces the fallback
        // with an empty value, which identifier() then refuses.
        value = given;
    }
    return value;
}

std::shared_ptr<Detail::Core> open(Event::Loop *loop, const std::string &text, uid_t uid, gid_t gid,
                                   Connection *connection, Monitor *monitor)
{
    Detail::Address address(text);
    const std::string &scheme = address.scheme;
    if (scheme == "dir")
    {
        if (address.userinfo || !address.host.empty() || address.path.size() < 2 || !address.query.empty())
            Detail::Address::invalid(text);
        // The factory captures copies by value, since the parsed address ends with this call.
        std::string root = address.path;
        return std::make_shared<Detail::ThreadCore>(
            loop, connection, monitor,
            [root, uid, gid] { return std::make_unique<Detail::DirectoryStore>(root, uid, gid); });
    }
    if (scheme == "sqlite" || scheme == "mysql" || scheme == "postgresql")
    {
        std::string table = parameter(address, text, "table", "nosql");
        if (!identifier(table)) Detail::Address::invalid(text);
        // The table parameter is meant for this function, so the DSN gets the text before the "?".
        std::string base = text.substr(0, text.find('?'));
        std::optional<Sql::Dsn> dsn;
        try
        {
            dsn.emplace(base);
        }
        catch (const std::runtime_error &)
        {
            // Replaces the parser's error with the common one, whose text leaves out the password.
            Detail::Address::invalid(text);
        }
        if (dsn->database().empty()) Detail::Address::invalid(text);
        return std::make_shared<Detail::ThreadCore>(
            loop, connection, monitor,
            [dsn = *dsn, table, uid, gid] { return std::make_unique<Detail::SqlStore>(dsn, table, uid, gid); });
    }
    if (scheme == "http" || scheme == "https" || scheme == "s3")
        return std::make_shared<Detail::HttpCore>(loop, connection, monitor, address, text);
    if (scheme == "mongodb")
    {
        // the path names the database and the collection; the client gets the rest
        size_t second = address.path.find('/', 1);
        // For "/db/items" second is 3, which gives "db" and "items". Refused are "/db", "//items",
        // "/db/" and "/db/a/b".
        if (address.host.empty() || second == std::string::npos || second == 1 || second + 1 >= address.path.size() ||
            address.path.find('/', second + 1) != std::string::npos)
            Detail::Address::invalid(text);
        std::string database = address.path.substr(1, second - 1);
        std::string collection = address.path.substr(second + 1);
        std::string uri = "mongodb://";
        // The user-info is put back as it was written, because the parser decoded nothing; an
        // empty password also drops its colon.
        if (address.userinfo) uri += address.user + (address.password.empty() ? "" : ":" + address.password) + "@";
        uri += address.host + "/" + database;
        if (!address.rawQuery.empty()) uri += "?" + address.rawQuery;
        return std::make_shared<Detail::ThreadCore>(
            loop, connection, monitor,
            [uri, database, collection] { return std::make_unique<Detail::MongoStore>(uri, database, collection); });
    }
    if (scheme == "couchbase")
    {
        // The address is still checked for a host and a path beyond "/", so a malformed one throws
        // here instead of getting a core.
        if (address.host.empty() || address.path.size() < 2) Detail::Address::invalid(text);
        return std::make_shared<Detail::FailedCore>(loop, connection, monitor, Detail::FailedCore::couchbase());
    }
    // Reached by an unknown scheme; the call never returns, so no return value is needed.
    Detail::Address::invalid(text);
}

} // namespace

Connection::Connection(Event::Loop *loop, const std::string &address, Monitor *monitor)
    : Connection(loop, address, static_cast<uid_t>(-1), static_cast<gid_t>(-1), monitor)
{
}

Connection::Connection(Event::Loop *loop, const std::string &address, uid_t uid, gid_t gid, Monitor *monitor)
    : _loop(loop), _core(open(loop, address, uid, gid, this, monitor))
{
    // Starting is separate from making the core so that _core is already set; busy() would
    // otherwise go through an empty pointer if called during the start.
    _core->start();
}

Connection::~Connection()
{
    // The core is shared and was given a pointer to this object, so it is told to close before
    // that pointer goes stale; releasing the reference alone might not end it.
    _core->close();
}

bool Connection::busy() const
{
    return _core->busy();
}

std::string Connection::safe(const std::string &address)
{
    return Detail::Address::safe(address);
}

} // namespace Norvander::NoSql
