#include "local/notifications.h"

#include "database/queries.h"
#include "foundation/json/value.h"
#include "foundation/logging/log.h"
#include "global/log.h"
#include "sql/rows.h"

#include <stdexcept>

namespace Notifications
{

namespace
{

Norvander::WebPush::Subject subject(const std::string &text)
{
    try
    {
        return Norvander::WebPush::Subject(text);
    }
    catch (const std::exception &)
    {
        return Norvander::WebPush::Subject();
    }
}

} // namespace

Key::Key(Norvander::Sql::Connection *connection)
{
    for (auto row : Norvander::Sql::Rows(connection, Database::q_select_vapid))
    {
        std::string publickey = row["public"].str();
        try
        {
            _vapid.emplace(publickey, row["private"].str(), subject(row["subject"].str()));
            return;
        }
        catch (const std::exception &)
        {
            // the private text is a secret: the line names the pair by its public half alone
            Norvander::Logging::Proxy(Global::log, Norvander::Logging::critical)
                << "[vapid]tried to create vapid based on " << publickey;
        }
    }
    _vapid.emplace(Norvander::WebPush::Subject());
}

Subscriptions::Subscriptions(Norvander::Sql::Connection *connection)
{
    for (auto row : Norvander::Sql::Rows(connection, Database::q_select_notification_subscriptions))
    {
        std::string text = row["subscription"].str();
        auto json = Norvander::JSON::parse(text.c_str(), text.size());
        _subscriptions.push_back(std::make_shared<Norvander::WebPush::Subscription>(json));
    }
}

} // namespace Notifications
