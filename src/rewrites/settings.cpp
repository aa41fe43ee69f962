#include "rewrites/settings.h"

#include "capacity/recipients.h"
#include "database/queries.h"
#include "email/message.h"
#include "sql/rows.h"

namespace Rewrites
{

Settings::Settings(Norvander::Sql::Connection *connection, const Local::Pools &pools)
{
    Norvander::Sql::Rows rows(connection, Database::q_select_rewrite_triggers);
    for (const auto &row : rows)
    {
        if (!static_cast<bool>(row["enabled"])) continue;
        std::shared_ptr<const Trigger> trigger;
        try
        {
            trigger = std::make_shared<const Trigger>(connection, pools, static_cast<int>(row["id"]), row["tag"].str(),
                                                      static_cast<int>(row["pool_id"]), row["ip_from"].str(),
                                                      row["domain"].str(), static_cast<long>(row["begin"]),
                                                      static_cast<long>(row["until"]), static_cast<bool>(row["final"]));
        }
        catch (...)
        {
            // a trigger that cannot be built is left out whole; its condition rows said why in the log
            continue;
        }
        _triggers.push_back(trigger);
        _fingerprint.add(row);
        _fingerprint.add(trigger->fingerprint());
    }
    while (_complex < _triggers.size() && _triggers[_complex]->simple())
        ++_complex;
}

bool Settings::simple(const std::shared_ptr<Email::Message> &message) const
{
    if (!message->rewritable) return false;
    bool result = false;
    for (size_t i = 0; i < _complex; ++i)
    {
        const Trigger &trigger = *_triggers[i];
        if (!trigger.matches(message)) continue;
        if (trigger.apply(message)) result = true;
        if (trigger.final())
        {
            message->rewritable = false;
            return result;
        }
    }
    return result;
}

bool Settings::complex(const std::shared_ptr<Email::Message> &message,
                       const std::set<Norvander::Dns::Hostname> &domains) const
{
    if (!message->rewritable) return false;
    bool result = false;
    for (size_t i = _complex; i < _triggers.size(); ++i)
    {
        const Trigger &trigger = *_triggers[i];
        if (!trigger.matches(domains, message)) continue;
        if (trigger.apply(message)) result = true;
        if (trigger.final()) return result;
    }
    return result;
}

void Settings::activate(Capacity::Recipients *root) const
{
    for (const auto &trigger : _triggers)
    {
        const char *name = trigger->domain().utf8();
        if (name != nullptr && *name != '\0') root->name(trigger->domain());
    }
}

} // namespace Rewrites
