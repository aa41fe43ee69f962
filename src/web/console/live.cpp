#include "web/console/live.h"

#include "application/application.h"
#include "cluster/connection.h"
#include "cluster/message.h"
#include "cluster/node.h"
#include "config/version.h"
#include "database/snapshot.h"
#include "dns/hostname.h"
#include "dns/ipaddress.h"
#include "dns/resolver/ip.h"
#include "httpd/cookies.h"
#include "httpd/header.h"
#include "httpd/variables.h"
#include "status/counters/taggedcounter.h"
#include "status/domains/domaingroup.h"
#include "status/domains/domaingroups.h"
#include "status/monitors/events.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtainfo.h"
#include "status/mtas/mtas.h"
#include "status/pools/pool.h"
#include "status/root/root.h"
#include "threads/connections.h"
#include "web/console/authenticated.h"
#include "web/console/connection.h"
#include "web/console/context.h"
#include "web/console/getframe.h"

#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace Web
{

using Norvander::JSON::Value;

namespace
{

/// A host name's UTF-8 form as a string of its own; null for an empty name.
Value utf8(const Norvander::Dns::Hostname &name)
{
    const char *text = name.utf8();
    return text == nullptr || *text == '\0' ? Value() : Value(text);
}

/// What the main loop hands the worker: the view's JSON, or the bare status it answers instead.
struct Answer
{
    int status = 500;
    Value json;
};

/**
 * Runs `view` on the main loop, which owns the delivery state, with an "httpd" worker waiting in between: the web
 * thread only starts the worker, and the loop never writes to the client, whose socket may be slow. A view throws an
 * int for an answer without content; one dropped at shutdown answers 503.
 */
void live(Context *context, Connection &connection, std::function<Value(Application &)> view)
{
    connection.thread(
        [context, view = std::move(view)](Connection &connection)
        {
            auto answer = std::make_shared<Answer>();
            auto instruction = context->application(
                [view, answer](Application *application)
                {
                    try
                    {
                        answer->json = view(*application);
                        answer->status = 200;
                    }
                    catch (int status)
                    {
                        answer->status = status;
                    }
                });
            if (!instruction->wait()) throw 503;
            if (answer->status != 200) throw answer->status;
            connection.response(answer->json);
        });
}

} // namespace

MtaData::MtaData(const Status::Mta &mta)
    : MtaData(mta.address(), *mta.info(), mta.pool() != nullptr ? mta.pool()->id() : uint64_t(0))
{
}

MtaData::MtaData(const Norvander::Dns::IpAddress &address, const Status::MtaInfo &info, uint64_t pool)
    : Value(fjson_type_object)
{
    set("ip", Value(static_cast<const char *>(DNS::Printable(address))));
    set("name", utf8(info.hostname()));
    set("pool_id", Value(pool));
    set("state", Value(Events::outcome(info.state())));
}

MtasData::MtasData(const Status::Mtas &mtas) : Value(fjson_type_array)
{
    mtas([this](const Status::Mta &mta) { append(MtaData(mta)); });
}

DomainsData::DomainsData(const Status::DomainGroups &groups) : Value(fjson_type_array)
{
    groups(
        [this](const Status::DomainGroup &group)
        {
            const char *name = group.name().utf8();
            append(Value(name == nullptr ? "" : name));
        });
}

TagsData::TagsData(const Status::TaggedCounter<60ul> &counter) : Value(fjson_type_array)
{
    // a copy: the tag's own value is shared with the records that carry it
    counter([this](const Status::Tag &tag) { append(tag.value().clone(true)); });
}

ConnectionsData::ConnectionsData(const Smtp::Connections &connections) : Value(fjson_type_object)
{
    set("incoming", Value(connections.incoming()));
    set("connecting", Value(connections.connecting()));
    set("connected", Value(connections.connected()));
}

ClusterData::ClusterData(const Cluster::Connection &cluster) : Value(fjson_type_array)
{
    cluster.nodes(
        [this](const Cluster::Node &node)
        {
            Value peer(fjson_type_object);
            peer.set("url", Value(url(node)));
            append(peer);
        });
}

std::string ClusterData::url(const Cluster::Node &node)
{
    const Value &message = node.message();
    if (auto announced = Cluster::text(message["url"])) return *announced;
    std::string url = Cluster::truth(message["secure"]) ? "https://" : "http://";
    url += Cluster::text(message["host"]).value_or("");
    if (const int port = node.port()) url += ":" + std::to_string(port);
    return url;
}

StartData::StartData(const Application &application) : Value(fjson_type_object)
{
    set("time", Value(application.started()));
    set("version", Value(external_version()));
}

void handle_get_loggedon(Context *context, Connection &connection, const Norvander::Httpd::Header &header)
{
    const Sessions &sessions = *context->sessions();
    // the session's own user, also when the request carries a token as well
    const Authenticated session(sessions, Norvander::Httpd::Cookies(header));
    Value answer(fjson_type_object);
    if (session.loggedin())
    {
        answer.set("authenticated", Value(1));
        answer.set("username", Value(session.user().c_str()));
        return connection.response(answer);
    }
    const auto snapshot = context->snapshot();
    const Authenticated bearer(sessions, snapshot ? snapshot->tokens().get() : nullptr, header);
    if (!bearer.token()) return connection.response(Value(0));
    answer.set("authenticated", Value(0));
    answer.set("username", Value(bearer.user().c_str()));
    connection.response(answer);
}

void handle_get_mtas(Context *context, Connection &connection, const Norvander::Httpd::Header &)
{
    live(context, connection, [](Application &application) -> Value { return MtasData(application.root()->mtas()); });
}

void handle_get_mta(Context *context, Connection &connection, const Norvander::Httpd::Header &header)
{
    const Norvander::Httpd::Variables query = variables(header);
    const char *ip = query.get("ip");
    if (ip == nullptr) return connection.response(400);
    Norvander::Dns::IpAddress address;
    try
    {
        address = Norvander::Dns::IpAddress(ip, false);
    }
    catch (const std::exception &)
    {
        return connection.response(400);
    }
    live(context, connection,
         [address](Application &application) -> Value
         {
             const Status::Mta *mta = application.root()->mtas().get(address);
             if (mta == nullptr) throw 404;
             return MtaData(*mta);
         });
}

void handle_get_domains(Context *context, Connection &connection, const Norvander::Httpd::Header &)
{
    live(context, connection,
         [](Application &application) -> Value { return DomainsData(application.root()->domaingroups()); });
}

void handle_get_tags(Context *context, Connection &connection, const Norvander::Httpd::Header &)
{
    live(context, connection, [](Application &application) -> Value { return TagsData(application.root()->passed()); });
}

void handle_get_cluster(Context *context, Connection &connection, const Norvander::Httpd::Header &)
{
    live(context, connection,
         [](Application &application) -> Value
         {
             const Cluster::Connection *cluster = application.cluster();
             return cluster == nullptr ? Value(fjson_type_array) : ClusterData(*cluster);
         });
}

void handle_get_connections(Context *context, Connection &connection, const Norvander::Httpd::Header &)
{
    live(context, connection,
         [](Application &application) -> Value { return ConnectionsData(*application.connections()); });
}

void handle_get_start(Context *context, Connection &connection, const Norvander::Httpd::Header &)
{
    live(context, connection, [](Application &application) -> Value { return StartData(application); });
}

} // namespace Web
