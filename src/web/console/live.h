#pragma once
/*
 * The running server's state: the sending MTAs, domains, tags, connections and cluster peers, and the two routes
 * that the start page calls before a login.
 */
#include "web/console/handlers.h"

#include "foundation/json/value.h"

#include <cstdint>
#include <string>

class Application;

namespace Cluster
{
class Connection;
class Node;
} // namespace Cluster
namespace Norvander::Dns
{
class IpAddress;
}
namespace Smtp
{
class Connections;
}
namespace Status
{
class DomainGroups;
class Mta;
class MtaInfo;
class Mtas;
class Tag;
template <unsigned long N> class TaggedCounter;
} // namespace Status

namespace Web
{

/*
 * The answers of the live views, built on the main loop from the delivery state and handed to the worker that
 * answers: every member is a value of its own, none shared with the state that another thread may go on changing.
 */

/// {"ip", "name" (null without one), "pool_id", "state"}: one sending MTA.
class MtaData : public Norvander::JSON::Value
{
public:
    explicit MtaData(const Status::Mta &mta);
    /// From the MTA's address, its information record and its pool's id.
    MtaData(const Norvander::Dns::IpAddress &address, const Status::MtaInfo &info, uint64_t pool);
};

/// Every available sending MTA, in address order.
class MtasData : public Norvander::JSON::Value
{
public:
    explicit MtasData(const Status::Mtas &mtas);
};

/// The display name of every domain group, in the groups' order.
class DomainsData : public Norvander::JSON::Value
{
public:
    explicit DomainsData(const Status::DomainGroups &groups);
};

/// The tags the counter keeps an entry for, each as its own value; the counts are left out.
class TagsData : public Norvander::JSON::Value
{
public:
    explicit TagsData(const Status::TaggedCounter<60ul> &counter);
};

/// {"incoming", "connecting", "connected"}: the SMTP connections now.
class ConnectionsData : public Norvander::JSON::Value
{
public:
    explicit ConnectionsData(const Smtp::Connections &connections);
};

/// {"url"} of every cluster peer, in node-id order.
class ClusterData : public Norvander::JSON::Value
{
public:
    explicit ClusterData(const Cluster::Connection &cluster);

    /// The console address a peer announced, or the one built from its scheme, host and port.
    static std::string url(const Cluster::Node &node);
};

/// {"time", "version"}: when the server started, with a fraction, and the program's version.
class StartData : public Norvander::JSON::Value
{
public:
    explicit StartData(const Application &application);
};

void handle_get_loggedon(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_mtas(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_mta(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_domains(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_tags(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_cluster(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_connections(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_start(Context *context, Connection &connection, const Norvander::Httpd::Header &header);

} // namespace Web
