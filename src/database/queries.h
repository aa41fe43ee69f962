#pragma once
/*
 * The stored statements of the settings database that more than one place may run.
 * Placeholders are filled through `Norvander::Sql::Statement`, in the order given.
 */

namespace Database
{

/// Placeholders: pool_id, localip, domain, capacity_id.
inline constexpr const char *q_insert_capacity_rule =
    "insert into capacity_rules (pool_id, localip, domain, capacity_id) values (?, ?, ?, ?)";

/// The rules that link to one capacity row; placeholder: capacity_id.
inline constexpr const char *q_select_capacity_linked_rules =
    "select id, pool_id, localip, domain from capacity_rules where capacity_id = ? order by id";

// Every group query reads "order by id": a group whose first or last row wins must see
// the same rows in the same order on every engine, also after PostgreSQL has moved
// updated rows.

inline constexpr const char *q_select_suppressions =
    "select id, value, code, extended, description, enabled from suppressions order by id";

inline constexpr const char *q_select_rest_tokens = "select id, name, token, enabled from rest_tokens order by id";

inline constexpr const char *q_select_mta_names = "select id, ip, name from mtanames order by id";

inline constexpr const char *q_select_dns = "select id, hostname, ip from dns order by id";

inline constexpr const char *q_select_locals = "select id, type, incoming, routingkey, queue from locals order by id";

/// Placeholder: this server's identifier.
inline constexpr const char *q_select_external_mtas =
    "select id, ip, bind_ip, connect_ip, connect_port, protocol, server, enabled from external_mtas "
    "where (server = ? or server = 0) order by id";

inline constexpr const char *q_select_vapid = "select id, public, private, subject from vapid order by id";

inline constexpr const char *q_select_notification_subscriptions =
    "select id, name, subscription, created from notification_subscriptions order by id";

} // namespace Database
