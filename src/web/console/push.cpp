/*
 * Stores and removes browser push subscriptions, sends a test notification and revives an MTA's
 * state. The two subscription handlers go through the shared form helpers and carry the
 * notifications update flag, which announces the change. The other two act on live objects that
 * belong to the main loop, so they post a task there: the test notification does not wait for it,
 * while the revival waits on a connection thread to be able to report 503. What those tasks need
 * from the form is captured by value, so they do not depend on the request's variables.
 */
#include "web/console/push.h"

#include "application/application.h"
#include "application/notifications.h"
#include "database/connection.h"
#include "database/queries.h"
#include "database/statement.h"
#include "database/updateflag.h"
#include "dns/hostname.h"
#include "dns/ipaddress.h"
#include "foundation/event/loop.h"
#include "foundation/json/value.h"
#include "httpd/variables.h"
#include "status/domains/domain.h"
#include "status/domains/domaingroup.h"
#include "status/domains/domains.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtadomaingroup.h"
#include "status/mtas/mtaip.h"
#include "status/mtas/mtas.h"
#include "status/root/root.h"
#include "web/console/connection.h"
#include "web/console/context.h"
#include "web/console/formframe.h"
#include "web/form/fields.h"
#include "webpush/subscription.h"

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>

namespace Web
{

namespace
{

/// What /revive was given; a field the form lacks stays empty.
struct Revival
{
    // Kept as posted text and parsed only in revive(), where a bad address is caught.
    std::string local;
    // When present it decides alone, and the remote address is ignored.
    std::optional<std::string> domain;
    // Used only when no domain was given. Without either field nothing is revived.
    std::optional<std::string> remote;
};

// Keeps a missing field apart from an empty one: a missing field gives nullopt, an empty text
// gives a set but empty string. The difference matters in revive(), where even an empty domain
// counts as given and keeps the remote address from being tried.
std::optional<std::string> optional(const Norvander::Httpd::Variables &variables, const char *name)
{
    const char *text = variables.get(name);
    if (text == nullptr) return std::nullopt;
    return std::string(text);
}

/// Main loop. Whatever does not parse or is not there (yet) revives nothing.
void revive(Status::Root *root, const Revival &revival)
{
    // Parsing throws on the main loop, not in the handler that waits, so the exception ends here.
    // The handler then answers as it does after a successful revival.
    try
    {
        Status::Mta *mta = root->mtas().get(Norvander::Dns::IpAddress(revival.local.c_str(), false));
        if (mta == nullptr) return;
        if (revival.domain)
        {
            const Norvander::Dns::Hostname name(revival.domain->c_str(), true);
            // The group is null while the domain has not been assigned to one. There is then no
            // pair of MTA and group to revive, and the remote address is not tried instead.
            Status::DomainGroup *group = root->domains().get(name, false).group();
            if (group != nullptr) mta->domaingroup(group, true)->revive();
            return;
        }
        if (!revival.remote) return;
        if (Status::MtaIp *pair = mta->ip(Norvander::Dns::IpAddress(revival.remote->c_str(), false))) pair->revive();
    }
    catch (const std::exception &)
    {
    }
}

} // namespace

void handle_post_subscription(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                              const Norvander::Httpd::Variables &variables)
{
    char created[64];
    // Fixed notation with six decimals: 1700000000.5 becomes "1700000000.500000", 17 characters,
    // well within the buffer. The time is taken here and captured as a string, so the query
    // callback needs no context.
    snprintf(created, sizeof created, "%f", context->loop()->now());
    handle_post_query(
        context, connection, variables,
        [created = std::string(created)](Database::Connection &database, const Norvander::Httpd::Variables &variables)
        {
            const std::string subscription = posted(variables, "subscription");
            const auto json = Norvander::JSON::parse(subscription.c_str());
            // Valid JSON is not enough: an array or a plain string parses too, but stops here
            // before anything is stored.
            if (json.type() != fjson_type_object) throw std::runtime_error("subscription is no JSON object");
            // Not used again: constructing it is the check. It has to come before the insert, so
            // that a subscription it rejects by throwing leaves no row.
            const Norvander::WebPush::Subscription checked(json);
            // the notification context pushes to the subscriptions it was last given: it must reload
            Database::Statement insert(&database, Database::q_insert_notification_subscription,
                                       Database::UpdateFlag::notifications);
            // Stores the text as the browser posted it, not a form rebuilt from the parsed value.
            insert << posted(variables, "name") << subscription << created;
            if (!insert.execute()) throw 400;
            // Read from the same connection that ran the insert, as the id belongs to that
            // connection's last insert.
            return static_cast<int>(database.lastInsertID());
        });
}

void handle_post_test_notification(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                                   const Norvander::Httpd::Variables &variables)
{
    const char *payload = variables.get("payload");
    // Only a missing field is refused. An empty payload passes and is sent as an empty text.
    if (payload == nullptr) return connection.response(400);
    // Not waited for: the pushes run on the main loop, and nobody holds the notification once it is sent, so
    // browsers that subscribe later never get it.
    context->application(
        [text = std::string(payload)](Application *application)
        {
            // Without a notification context the text is dropped silently. The browser has its 200
            // by then or gets it all the same.
            if (Notifications::Context *notifications = application->notifications()) notifications->send(text);
        });
    // Says that the test was handed over, not that any browser received it.
    connection.close(200, "");
}

void handle_delete_subscription(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                                const Norvander::Httpd::Variables &variables)
{
    // a removed browser must stop getting pushes, which only a reload of the notifications tells the context
    handle_delete_query(context, connection, Database::UpdateFlag::notifications,
                        Database::q_delete_notification_subscription, number(variables, "id"));
}

void handle_post_revive(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                        const Norvander::Httpd::Variables &variables)
{
    // The fields are copied before the thread starts, since variables is only a reference to the
    // request's data and the work goes on after this function returns.
    Revival revival{posted(variables, "localip"), optional(variables, "domain"), optional(variables, "remoteip")};
    connection.thread(
        [context, revival](Connection &connection)
        {
            // Waiting blocks, so it is done in the connection's thread callback. The revival is
            // copied once more into the task for the main loop.
            auto instruction =
                context->application([revival](Application *application) { revive(application->root(), revival); });
            // Reports 503 when the main loop did not carry out the task. The empty object below
            // means only that the task ran: an unknown MTA, an unparsable address and a real
            // revival all get it.
            if (!instruction->wait()) throw 503;
            connection.response(Norvander::JSON::Value(fjson_type_object));
        });
}

} // namespace Web
