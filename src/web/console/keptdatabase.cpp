#include "web/console/keptdatabase.h"

#include <chrono>

#include "config/database.h"
#include "config/file.h"
#include "sql/dsn.h"
#include "web/console/context.h"

#include <chrono>

namespace Web
{

namespace
{

/// What tells two addresses apart, the password included (it may have been changed).
std::string address(const Norvander::Sql::Dsn &dsn)
{
    std::string text;
    for (const std::string *part : {&dsn.engine(), &dsn.host(), &dsn.database(), &dsn.user(), &dsn.password()})
        text += std::to_string(part->size()) + ":" + *part;
    return text + std::to_string(dsn.port());
}

} // namespace

void KeptDatabases::close()
{
    // closed outside the lock: a server's goodbye may take a moment
    std::vector<std::unique_ptr<Kept>> idle;
    std::lock_guard lock(_mutex);
    _closed = true;
    idle.swap(_idle);
}

size_t KeptDatabases::opened() const
{
    std::lock_guard lock(_mutex);
    return _opened;
}

std::unique_ptr<KeptDatabases::Kept> KeptDatabases::take(const std::string &address)
{
    std::unique_ptr<Kept> kept;
    {
        std::lock_guard lock(_mutex);
        if (_idle.empty()) return nullptr;
        // the last one given back, so that only as many stay busy as the load needs
        kept = std::move(_idle.back());
        _idle.pop_back();
    }
    // outside the lock: the check reads the file's status or polls the socket
    if (kept->address != address || !kept->connection->reusable()) return nullptr;
    return kept;
}

void KeptDatabases::give(std::unique_ptr<Kept> kept)
{
    if (!kept->connection->reusable()) return;
    std::lock_guard lock(_mutex);
    // after the stop it closes as it goes
    if (!_closed) _idle.push_back(std::move(kept));
}

void KeptDatabases::open()
{
    std::lock_guard lock(_mutex);
    ++_opened;
}

KeptDatabase::KeptDatabase(Context *context, bool utf8) : _databases(context->databases())
{
    const Norvander::Sql::Dsn &dsn = context->config().database().dsn();
    const std::string wanted = address(dsn);
    _kept = _databases.take(wanted);
    if (_kept == nullptr)
    {
        auto kept = std::make_unique<KeptDatabases::Kept>();
        kept->address = wanted;
        kept->connection = std::make_unique<Norvander::Sql::Connection>(dsn);
        _databases.open();
        _kept = std::move(kept);
    }
    if (_kept->utf8 == utf8) return;
    // without it, texts beyond the server's default character set would be mangled by the writes
    if (utf8)
        _kept->connection->characterSet("utf-8");
    else
        _kept->connection->defaultCharacterSet();
    _kept->utf8 = utf8;
}

KeptDatabase::~KeptDatabase()
{
    try
    {
        _databases.give(std::move(_kept));
    }
    catch (...)
    {
        // not kept, then: the next request opens one
    }
}

WriteDatabase::WriteDatabase(Context *context)
    : KeptDatabase(context, true), Database::Connection(sql(), context),
      _turn(context->databases()._writes, std::defer_lock)
{
    if (engine() == "sqlite" && !_turn.try_lock_for(std::chrono::seconds(Norvander::Sql::lockSeconds)))
        throw Norvander::Sql::Timeout("the writes before it held the database for " +
                                      std::to_string(Norvander::Sql::lockSeconds) + " seconds");
}

} // namespace Web
