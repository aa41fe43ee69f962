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

// The rewrite rules: the doubled blanks belong to the texts. Triggers and actions of equal precedence, and
// conditions, keep the order the database returns them in.
inline constexpr const char *q_select_rewrite_triggers =
    "select  id,  name,  tag,  pool_id,  ip_from,  domain,  precedence,  final,  begin,  until,  enabled from "
    "rewrite_triggers order by precedence asc";

/// Placeholder: trigger_id.
inline constexpr const char *q_select_rewrite_conditions =
    "select  id,  trigger_id,  type,  value from rewrite_conditions where trigger_id = ?";

/// Placeholder: trigger_id.
inline constexpr const char *q_select_rewrite_actions =
    "select  id,  trigger_id,  action,  value,  precedence,  begin,  until from rewrite_actions where trigger_id = ? "
    "order by precedence asc";

inline constexpr const char *q_select_vapid = "select id, public, private, subject from vapid order by id";

/// Placeholders: public, private, subject.
inline constexpr const char *q_insert_vapid = "insert into vapid (public, private, subject)  VALUES (?, ?, ?)";

inline constexpr const char *q_select_notification_subscriptions =
    "select id, name, subscription, created from notification_subscriptions order by id";

// The console's login sessions; "token" holds the digest of a session id.
inline constexpr const char *q_select_sessions =
    "select id, username, token, created, expire from sessions order by id";

/// Placeholders: token, username, created, expire.
inline constexpr const char *q_insert_session =
    "insert into sessions (token, username, created, expire) values (?, ?, ?, ?)";

/// Placeholder: token.
inline constexpr const char *q_delete_session = "delete from sessions where token = ?";
// The limit, connection and flag columns that `capacity` and `flood_responses` share.
#define KESTROM_CAPACITY_COLUMNS                                                                                     \
    "domain_maxmessages, domain_maxbytes, domain_maxconnects, domain_maxconnections, domain_maxidle, "               \
    "domain_maxconnecting, ip_maxmessages, ip_maxbytes, ip_maxconnects, ip_maxconnections, ip_maxidle, "             \
    "ip_maxconnecting, connection_maxmessages, connection_maxbytes, connection_maxidletime, "                        \
    "connection_minmessages, connection_offlinetime, connection_featurestime, timeout_connect, timeout_intro, "      \
    "timeout_ehlo, timeout_helo, timeout_starttls, timeout_authplain, timeout_authlogin, timeout_authusername, "     \
    "timeout_authpassword, timeout_authcram, timeout_authresponse, timeout_mailfrom, timeout_rcptto, timeout_data, " \
    "timeout_message, timeout_rset, timeout_tls, security, flags, meaningful, maxqueue"

// Every read of the capacity group is ordered by id (capacities by precedence first), so
// that "first" and "last" rows mean the same on every engine, also after PostgreSQL moved
// updated rows.

inline constexpr const char *q_select_flood_responses =
    "select id, pattern, name, type, " KESTROM_CAPACITY_COLUMNS ", pause, duration from flood_responses order by id";

/// Ties of precedence go to the lowest id.
inline constexpr const char *q_select_capacities =
    "select id, name, " KESTROM_CAPACITY_COLUMNS ", precedence from capacity order by precedence asc, id asc";

#undef KESTROM_CAPACITY_COLUMNS

inline constexpr const char *q_select_capacity_all_rules =
    "select id, pool_id, localip, domain, capacity_id from capacity_rules order by id";

inline constexpr const char *q_select_capacity_schedules = "select id, name from capacity_schedules order by id";

/// Placeholder: schedule_id.
inline constexpr const char *q_select_capacity_schedule_rules =
    "select id, localip, domain, schedule_id from capacity_schedules_rules where schedule_id = ? order by id";

/// Placeholder: schedule_id. In day order, since a step is applied up to the current day.
inline constexpr const char *q_select_capacity_schedule_steps =
    "select id, schedule_id, capacity_id, day, transfer from capacity_schedules_steps where schedule_id = ? "
    "order by day, id";

inline constexpr const char *q_select_capacity_schedules_states =
    "select id, localip, domain, day, updated from capacity_schedules_states order by id";

} // namespace Database
