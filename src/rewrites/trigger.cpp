#include "rewrites/trigger.h"

#include "database/queries.h"
#include "email/message.h"
#include "foundation/logging/log.h"
#include "global/log.h"
#include "local/pools.h"
#include "sql/rows.h"
#include "sql/statement.h"

#include <strings.h>

#include <cstring>
#include <exception>

namespace Rewrites
{

namespace
{

Local::Source source(int pool, const std::string &ip)
{
    Local::Source result;
    if (!ip.empty())
    {
        result.ip = Norvander::Dns::IpAddress(ip.c_str());
        // a real sending IP is the filter, whatever the pool column says
        if (Local::any(result.ip)) result.pool = pool;
    }
    else
        result.pool = pool;
    return result;
}

bool empty(const Norvander::Dns::Hostname &name)
{
    return name.utf8() == nullptr || *name.utf8() == '\0';
}

bool same(const Norvander::Dns::Hostname &one, const Norvander::Dns::Hostname &other)
{
    return strcasecmp(one.ascii() == nullptr ? "" : one.ascii(), other.ascii() == nullptr ? "" : other.ascii()) == 0;
}

bool tagged(const Norvander::JSON::Value &tags, const std::string &tag)
{
    if (tags.type() == fjson_type_object) return tags.contains(tag.c_str());
    if (tags.type() != fjson_type_array) return false;
    for (size_t i = 0; i < tags.size(); ++i)
    {
        Norvander::JSON::Value element = tags.get(static_cast<int>(i));
        if (element.type() == fjson_type_string && element.size() == tag.size() &&
            memcmp(element.c_str(), tag.data(), tag.size()) == 0)
            return true;
    }
    return false;
}

} // namespace

Trigger::Trigger(Norvander::Sql::Connection *connection, const Local::Pools &pools, int id, const std::string &tag,
                 int pool, const std::string &ip, const std::string &domain, long begin, long until, bool final)
    : _tag(tag), _source(source(pool, ip)), _pool(pools.name(pool)), _domain(domain.c_str(), false),
      _conditions(connection, static_cast<unsigned long>(id)), _begin(begin), _until(until), _final(final),
      _simple(empty(_domain) && _conditions.simple())
{
    Norvander::Sql::Statement statement(connection, Database::q_select_rewrite_trigger_actions);
    statement << static_cast<long>(id);
    for (const auto &row : Norvander::Sql::Rows(statement))
    {
        try
        {
            _actions.push_back(action(row));
            _fingerprint.add(row);
        }
        catch (const std::exception &error)
        {
            Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning)
                << "Failed to construct rewrite action of type \"" << row["action"].str() << "\": " << error.what();
        }
        catch (...)
        {
            Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning)
                << "Failed to construct rewrite action of type \"" << row["action"].str() << "\"";
        }
    }
}

bool Trigger::matches(const std::shared_ptr<Email::Message> &message) const
{
    double consumed = message->consumed;
    if (_begin != 0 && double(_begin) > consumed) return false;
    if (_until != 0 && consumed > double(_until)) return false;

    const Norvander::JSON::Value &document = message->record.value();
    if (!_tag.empty() && !tagged(document["tags"], _tag)) return false;

    if (_source.hasAddress() && !message->ips.contains(_source.ip)) return false;

    if (_source.pool == 0)
    {
        if (document["pool"].type() != fjson_type_null || !message->ips.empty()) return false;
    }
    else if (_source.pool > 0)
    {
        Norvander::JSON::Value pool = document["pool"];
        if (pool.type() == fjson_type_null) return false;
        if (pool.type() == fjson_type_string ? std::string_view(pool.c_str(), pool.size()) != _pool
                                             : _pool != pool.c_str())
            return false;
    }
    return _conditions.matches(message);
}

bool Trigger::matches(const std::set<Norvander::Dns::Hostname> &domains,
                      const std::shared_ptr<Email::Message> &message) const
{
    if (!matches(message)) return false;
    if (empty(_domain)) return true;

    // the smarthost's host when the message goes through one (its own, else the configured one), else its recipient
    const Email::Smarthost &smarthost = message->smarthost;
    Norvander::Dns::Hostname configured;
    const Norvander::Dns::Hostname *reference = &smarthost.hostname();
    if (smarthost.value().type() == fjson_type_null)
    {
        reference = &configured;
        try
        {
            if (!smarthost.configured().empty()) configured = Norvander::Dns::Hostname(smarthost.configured().c_str());
        }
        catch (const std::exception &)
        {
            // a configured name that is no host name relays nothing: the recipient's domain counts
        }
    }
    if (empty(*reference)) reference = &message->recipient.domain();
    if (same(*reference, _domain)) return true;
    // the set orders by the ASCII form without case, which is the comparison here
    return domains.count(_domain) > 0;
}

bool Trigger::apply(const std::shared_ptr<Email::Message> &message) const
{
    double consumed = message->consumed;
    bool result = false;
    for (const auto &action : _actions)
    {
        if (action->begin() != 0 && double(action->begin()) > consumed) continue;
        if (action->until() != 0 && double(action->until()) < consumed) continue;
        if (action->apply(message)) result = true;
    }
    return result;
}

} // namespace Rewrites
