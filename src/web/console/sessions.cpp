#include "web/console/sessions.h"

#include "config/database.h"
#include "database/queries.h"
#include "foundation/toolbox/threadproperties.h"
#include "global/log.h"
#include "sql/connection.h"
#include "sql/rows.h"
#include "sql/statement.h"
#include "web/console/authenticated.h"
#include "web/console/sessionid.h"

#include <ev.h>

#include <algorithm>
#include <cstdint>
#include <exception>

namespace Web
{

namespace
{

constexpr double lifetime = 86400;
constexpr double pass = 60;

} // namespace

Sessions::Sessions(Norvander::Event::Loop *webloop, const Config::Database &database)
    : _webloop(webloop), _dsn(database.dsn()), _expiry(&_loop, pass, pass, this), _wakeup(&_loop, this)
{
    {
        Norvander::Sql::Connection connection(_dsn);
        const Norvander::Sql::Rows rows(&connection, Database::q_select_sessions);
        for (const Norvander::Sql::Row row : rows)
            _sessions.push_back({row["token"].str(), row["username"].str(),
                                 static_cast<double>(static_cast<unsigned long>(row["expire"]))});
    }
    _thread = std::thread([this] { ev_run(_loop.loop(), 0); });
    Norvander::Toolbox::ThreadProperties(_thread).setName("web-sessions");
}

Sessions::~Sessions()
{
    _stop = true;
    _wakeup.synchronize();
    _thread.join();
    _expiry.stop();
    _wakeup.stop();
}

std::optional<Sessions::Session> Sessions::get(const std::string &id) const
{
    const std::string digest = Authenticated::digest(id);
    const double now = _webloop->now();
    std::lock_guard lock(_lock);
    for (const Session &session : _sessions)
        if (session.id == digest && session.expire >= now) return session;
    return std::nullopt;
}

Sessions::Session Sessions::add(const char *username)
{
    const SessionID id;
    Session session{Authenticated::digest(id.value()), username, _webloop->now() + lifetime};
    {
        std::lock_guard lock(_lock);
        _sessions.push_back(session);
    }
    change(session, true);
    session.id = id.value();
    return session;
}

void Sessions::remove(const std::string &id)
{
    const std::string digest = Authenticated::digest(id);
    std::vector<Session> removed;
    {
        std::lock_guard lock(_lock);
        const auto end = std::stable_partition(_sessions.begin(), _sessions.end(),
                                               [&](const Session &session) { return session.id != digest; });
        removed.assign(end, _sessions.end());
        _sessions.erase(end, _sessions.end());
        for (const Session &session : removed)
            _pending.emplace_back(session, false);
    }
    // also for nothing removed: the thread then finds nothing to write
    _wakeup.synchronize();
}

void Sessions::change(const Session &session, bool insert)
{
    {
        std::lock_guard lock(_lock);
        _pending.emplace_back(session, insert);
    }
    _wakeup.synchronize();
}

void Sessions::onExpired()
{
    const double now = _loop.now();
    {
        std::lock_guard lock(_lock);
        std::erase_if(_sessions, [now](const Session &session) { return session.expire < now; });
    }
    _wakeup.synchronize();
}

void Sessions::onSynchronize()
{
    std::vector<std::pair<Session, bool>> changes;
    {
        std::lock_guard lock(_lock);
        changes.swap(_pending);
    }
    if (!changes.empty())
    {
        try
        {
            Norvander::Sql::Connection connection(_dsn);
            const auto created = static_cast<int64_t>(_loop.now());
            for (const auto &[session, insert] : changes)
            {
                if (insert)
                {
                    Norvander::Sql::Statement statement(&connection, Database::q_insert_session);
                    statement << session.id << session.username << Norvander::Sql::BigInteger(created)
                              << Norvander::Sql::BigInteger(static_cast<int64_t>(session.expire));
                    statement.execute();
                }
                else
                {
                    Norvander::Sql::Statement statement(&connection, Database::q_delete_session);
                    statement << session.id;
                    statement.execute();
                }
            }
        }
        catch (const std::exception &error)
        {
            Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning)
                << "[Web] failed to modify session: " << error.what();
        }
    }
    if (_stop) ev_break(_loop.loop(), EVBREAK_ALL);
}

} // namespace Web
