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

// The console's and the REST interface's statements on pools, pool IPs, MTA names,
// external MTAs, pauses, forced errors, suppressions and REST tokens. Integers are
// filled as numbers, texts quoted; a time is a `BigInteger`.

/// Placeholder: id.
inline constexpr const char *q_select_pool = "select id, name, description from pools where id = ?";

/// Placeholder: name (unique).
inline constexpr const char *q_select_pool_name = "select id, name, description from pools where name = ?";

/// Placeholders: name, description.
inline constexpr const char *q_insert_pool = "insert into pools (name, description) values (?, ?)";

/// Placeholders: description, id. A pool's name never changes: the settings name pools by it.
inline constexpr const char *q_update_pool = "update pools set description = ? where id = ?";

/// Placeholder: id.
inline constexpr const char *q_delete_pool = "delete from pools where id = ?";

/// Placeholder: localip (unique).
inline constexpr const char *q_select_pool_ip = "select id, pool_id, localip from pool_ips where localip = ?";

inline constexpr const char *q_select_pools_ips = "select id, pool_id, localip from pool_ips order by id";

/// Placeholders: pool_id, localip.
inline constexpr const char *q_insert_pool_ip = "insert into pool_ips (pool_id, localip) values (?, ?)";

/// Placeholders: pool_id, localip, id.
inline constexpr const char *q_update_pool_ip = "update pool_ips set pool_id = ?, localip = ? where id = ?";

/// Placeholder: id.
inline constexpr const char *q_delete_pool_ip = "delete from pool_ips where id = ?";

/// Placeholders: pool_id, localip.
inline constexpr const char *q_delete_pool_ip_localip = "delete from pool_ips where pool_id = ? and localip = ?";

/// Placeholder: pool_id.
inline constexpr const char *q_delete_pool_ips = "delete from pool_ips where pool_id = ?";

/// Placeholders: ip, name.
inline constexpr const char *q_insert_mta_name = "insert into mtanames (ip, name) values (?, ?)";

/// Placeholder: ip.
inline constexpr const char *q_delete_mta_name = "delete from mtanames where ip = ?";

/// Placeholders: ip, bind_ip, connect_ip, connect_port, protocol, server, enabled.
inline constexpr const char *q_insert_external_mta =
    "insert into external_mtas (ip, bind_ip, connect_ip, connect_port, protocol, server, enabled) "
    "values (?, ?, ?, ?, ?, ?, ?)";

/// Placeholders: ip, bind_ip, connect_ip, connect_port, protocol, server, enabled, id.
inline constexpr const char *q_update_external_mta =
    "update external_mtas set ip = ?, bind_ip = ?, connect_ip = ?, connect_port = ?, protocol = ?, server = ?, "
    "enabled = ? where id = ?";

/// Placeholder: id.
inline constexpr const char *q_delete_external_mta = "delete from external_mtas where id = ?";

/// Placeholders: localip, target, tag, server, expire (epoch seconds, 64-bit).
inline constexpr const char *q_insert_paused =
    "insert into paused (localip, target, tag, server, expire) values (?, ?, ?, ?, ?)";

/// Placeholder: id.
inline constexpr const char *q_delete_paused = "delete from paused where id = ?";

/// Placeholders: localip, target, tag, server; the texts that made the pause.
inline constexpr const char *q_delete_paused_localip_target =
    "delete from paused where localip = ? and target = ? and tag = ? and server = ?";

/// Placeholder: id.
inline constexpr const char *q_select_error =
    "select id, server, pool_id, localip, domain, tag, code, extended, description, occurrences, enabled "
    "from errors where id = ?";

/// Placeholders: pool_id, localip, domain, tag, code, extended, description, server, enabled.
inline constexpr const char *q_insert_error =
    "insert into errors (pool_id, localip, domain, tag, code, extended, description, server, enabled) "
    "values (?, ?, ?, ?, ?, ?, ?, ?, ?)";

/// Placeholders: pool_id, localip, domain, tag, code, extended, description, server, enabled, id.
/// A changed rule counts its occurrences afresh.
inline constexpr const char *q_update_error =
    "update errors set pool_id = ?, localip = ?, domain = ?, tag = ?, code = ?, extended = ?, description = ?, "
    "server = ?, enabled = ?, occurrences = 0 where id = ?";

/// Placeholder: id.
inline constexpr const char *q_delete_error = "delete from errors where id = ?";

/// Placeholders: pool_id, localip, domain, tag, server; only enabled rules go.
inline constexpr const char *q_delete_error_combination =
    "delete from errors where pool_id = ? and localip = ? and domain = ? and tag = ? and server = ? and enabled = 1";

/// Placeholders: value, code, extended, description, enabled.
inline constexpr const char *q_insert_suppression =
    "insert into suppressions (value, code, extended, description, enabled) values (?, ?, ?, ?, ?)";

/// Placeholders: value, code, extended, description, enabled, id.
inline constexpr const char *q_update_suppression =
    "update suppressions set value = ?, code = ?, extended = ?, description = ?, enabled = ? where id = ?";

/// Placeholder: id.
inline constexpr const char *q_delete_suppression = "delete from suppressions where id = ?";

/// Placeholder: value.
inline constexpr const char *q_delete_suppression_value = "delete from suppressions where value = ?";

/// The console's list of REST tokens: the stored hash of a token never leaves the database.
inline constexpr const char *q_select_rest_token_names = "select id, name, enabled from rest_tokens order by id";

/// Placeholders: name, enabled, token (its SHA-256 in lower-case hex).
inline constexpr const char *q_insert_rest_token = "insert into rest_tokens (name, enabled, token) values (?, ?, ?)";

/// Placeholders: name, enabled, id. A token's text never changes.
inline constexpr const char *q_update_rest_token = "update rest_tokens set name = ?, enabled = ? where id = ?";

/// Placeholder: id.
inline constexpr const char *q_delete_rest_token = "delete from rest_tokens where id = ?";

} // namespace Database
