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
inline constexpr const char *q_select_rewrite_trigger_conditions =
    "select  id,  trigger_id,  type,  value from rewrite_conditions where trigger_id = ?";

/// Placeholder: trigger_id.
inline constexpr const char *q_select_rewrite_trigger_actions =
    "select  id,  trigger_id,  action,  value,  precedence,  begin,  until from rewrite_actions where trigger_id = ? "
    "order by precedence asc";

inline constexpr const char *q_select_rewrite_conditions =
    "select  id,  trigger_id,  type,  value from rewrite_conditions";

inline constexpr const char *q_select_rewrite_actions =
    "select  id,  trigger_id,  action,  value,  precedence,  begin,  until from rewrite_actions "
    "order by precedence asc";

// The console's edits of the rewrite rules; times and a new row's precedence are `BigInteger`s.

/// Placeholders: name, tag, pool_id, ip_from, domain, final, begin, until, enabled, precedence.
inline constexpr const char *q_insert_rewrite_trigger =
    "insert into rewrite_triggers (name, tag, pool_id, ip_from, domain, final, begin, until, enabled, precedence) "
    "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

/// Placeholders: name, tag, pool_id, ip_from, domain, final, begin, until, enabled, id.
inline constexpr const char *q_update_rewrite_trigger =
    "update rewrite_triggers set name = ?, tag = ?, pool_id = ?, ip_from = ?, domain = ?, final = ?, begin = ?, "
    "until = ?, enabled = ? where id = ?";

/// Placeholders: precedence, id.
inline constexpr const char *q_update_rewrite_trigger_order = "update rewrite_triggers set precedence = ? where id = ?";

/// Placeholder: id.
inline constexpr const char *q_delete_rewrite_trigger = "delete from rewrite_triggers where id = ?";

/// Placeholders: trigger_id, type, value.
inline constexpr const char *q_insert_rewrite_condition =
    "insert into rewrite_conditions (trigger_id, type, value) values (?, ?, ?)";

/// Placeholders: trigger_id, type, value, id.
inline constexpr const char *q_update_rewrite_condition =
    "update rewrite_conditions set trigger_id = ?, type = ?, value = ? where id = ?";

/// Placeholder: id.
inline constexpr const char *q_delete_rewrite_condition = "delete from rewrite_conditions where id = ?";

/// Placeholder: trigger_id.
inline constexpr const char *q_delete_rewrite_conditions = "delete from rewrite_conditions where trigger_id = ?";

/// Placeholders: trigger_id, action, value, begin, until, precedence.
inline constexpr const char *q_insert_rewrite_action =
    "insert into rewrite_actions (trigger_id, action, value, begin, until, precedence) values (?, ?, ?, ?, ?, ?)";

/// Placeholders: action, value, begin, until, id. An action stays with its trigger and keeps its place.
inline constexpr const char *q_update_rewrite_action =
    "update rewrite_actions set action = ?, value = ?, begin = ?, until = ? where id = ?";

/// Placeholders: precedence, id.
inline constexpr const char *q_update_rewrite_action_order = "update rewrite_actions set precedence = ? where id = ?";

/// Placeholder: id.
inline constexpr const char *q_delete_rewrite_action = "delete from rewrite_actions where id = ?";

/// Placeholder: trigger_id.
inline constexpr const char *q_delete_rewrite_actions = "delete from rewrite_actions where trigger_id = ?";

// The console's views and edits of the response rules: patterns, actions and the crosses that link them.

inline constexpr const char *q_select_response_patterns =
    "select id, domain, pool_id, localip, pattern, name, type, priority, final from response_patterns "
    "order by priority asc";

/// Placeholder: id.
inline constexpr const char *q_select_response_pattern =
    "select id, domain, pool_id, localip, pattern, name, type, priority, final from response_patterns where id = ?";

/// Placeholders: domain, pool_id, localip, pattern, name, type, priority, final.
inline constexpr const char *q_insert_response_pattern =
    "insert into response_patterns (domain, pool_id, localip, pattern, name, type, priority, final) "
    "values (?, ?, ?, ?, ?, ?, ?, ?)";

/// Placeholders: domain, pool_id, localip, pattern, name, type, priority, final, id.
inline constexpr const char *q_update_response_pattern =
    "update response_patterns set domain = ?, pool_id = ?, localip = ?, pattern = ?, name = ?, type = ?, "
    "priority = ?, final = ? where id = ?";

/// Placeholders: priority, id.
inline constexpr const char *q_update_response_pattern_order = "update response_patterns set priority = ? where id = ?";

/// Placeholder: id.
inline constexpr const char *q_delete_response_pattern = "delete from response_patterns where id = ?";

inline constexpr const char *q_select_response_actions = "select id, name, action, value from response_actions";

/// Placeholder: id.
inline constexpr const char *q_select_response_action =
    "select id, name, action, value from response_actions where id = ?";

/// Placeholders: name, action, value.
inline constexpr const char *q_insert_response_action =
    "insert into response_actions (name, action, value) values (?, ?, ?)";

/// Placeholders: name, action, value, id.
inline constexpr const char *q_update_response_action =
    "update response_actions set name = ?, action = ?, value = ? where id = ?";

/// Placeholder: id.
inline constexpr const char *q_delete_response_action = "delete from response_actions where id = ?";

inline constexpr const char *q_select_response_crosses =
    "select id, pattern_id, action_id, priority from response_patterns_actions order by priority asc";

/// Placeholder: id.
inline constexpr const char *q_select_response_cross =
    "select id, pattern_id, action_id, priority from response_patterns_actions where id = ?";

/// Placeholder: pattern_id.
inline constexpr const char *q_select_response_pattern_actions =
    "select id, pattern_id, action_id, priority from response_patterns_actions where pattern_id = ? "
    "order by priority asc";

/// Placeholder: action_id.
inline constexpr const char *q_select_response_action_patterns =
    "select id, pattern_id, action_id, priority from response_patterns_actions where action_id = ? "
    "order by priority asc";

/// Placeholders: pattern_id, action_id, priority.
inline constexpr const char *q_insert_response_pattern_action =
    "insert into response_patterns_actions (pattern_id, action_id, priority) values (?, ?, ?)";

/// Placeholders: pattern_id, action_id, priority, id.
inline constexpr const char *q_update_response_pattern_action =
    "update response_patterns_actions set pattern_id = ?, action_id = ?, priority = ? where id = ?";

/// Placeholders: priority, id.
inline constexpr const char *q_update_response_pattern_action_order =
    "update response_patterns_actions set priority = ? where id = ?";

/// Placeholder: id.
inline constexpr const char *q_delete_response_pattern_action = "delete from response_patterns_actions where id = ?";

/// Placeholder: pattern_id.
inline constexpr const char *q_delete_response_pattern_actions =
    "delete from response_patterns_actions where pattern_id = ?";

/// Placeholder: action_id.
inline constexpr const char *q_delete_response_action_patterns =
    "delete from response_patterns_actions where action_id = ?";

inline constexpr const char *q_select_vapid = "select id, public, private, subject from vapid order by id";

/// Placeholders: public, private, subject.
inline constexpr const char *q_insert_vapid = "insert into vapid (public, private, subject)  VALUES (?, ?, ?)";

inline constexpr const char *q_select_notification_subscriptions =
    "select id, name, subscription, created from notification_subscriptions order by id";

/// Placeholders: name, subscription, created.
inline constexpr const char *q_insert_notification_subscription =
    "insert into notification_subscriptions (name, subscription, created)  VALUES (?, ?, ?)";

/// Placeholder: id.
inline constexpr const char *q_delete_notification_subscription =
    "delete from notification_subscriptions  where id = ?";

// The console's login sessions; "token" holds the digest of a session id.
inline constexpr const char *q_select_sessions =
    "select id, username, token, created, expire from sessions order by id";

/// Placeholders: token, username, created, expire.
inline constexpr const char *q_insert_session =
    "insert into sessions (token, username, created, expire) values (?, ?, ?, ?)";

/// Placeholder: token.
inline constexpr const char *q_delete_session = "delete from sessions where token = ?";
// The limit, connection and flag columns that `capacity` and `flood_responses` share.
#define KESTROM_CAPACITY_COLUMNS                                                                                       \
    "domain_maxmessages, domain_maxbytes, domain_maxconnects, domain_maxconnections, domain_maxidle, "                 \
    "domain_maxconnecting, ip_maxmessages, ip_maxbytes, ip_maxconnects, ip_maxconnections, ip_maxidle, "               \
    "ip_maxconnecting, connection_maxmessages, connection_maxbytes, connection_maxidletime, "                          \
    "connection_minmessages, connection_offlinetime, connection_featurestime, timeout_connect, timeout_intro, "        \
    "timeout_ehlo, timeout_helo, timeout_starttls, timeout_authplain, timeout_authlogin, timeout_authusername, "       \
    "timeout_authpassword, timeout_authcram, timeout_authresponse, timeout_mailfrom, timeout_rcptto, timeout_data, "   \
    "timeout_message, timeout_rset, timeout_tls, security, flags, meaningful, maxqueue"

// Every read of the capacity group is ordered by id (capacities by precedence first), so
// that "first" and "last" rows mean the same on every engine, also after PostgreSQL moved
// updated rows.

inline constexpr const char *q_select_flood_responses =
    "select id, pattern, name, type, " KESTROM_CAPACITY_COLUMNS ", pause, duration from flood_responses order by id";

/// Ties of precedence go to the lowest id.
inline constexpr const char *q_select_capacities =
    "select id, name, " KESTROM_CAPACITY_COLUMNS ", precedence from capacity order by precedence asc, id asc";

/// Placeholder: id.
inline constexpr const char *q_select_flood_response =
    "select id, pattern, name, type, " KESTROM_CAPACITY_COLUMNS ", pause, duration from flood_responses where id = ?";

/// Placeholder: id.
inline constexpr const char *q_select_capacity =
    "select id, name, " KESTROM_CAPACITY_COLUMNS ", precedence from capacity where id = ?";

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

// The console's edits of the capacity group. The form's limits come in another order
// than the views read them.
#define KESTROM_CAPACITY_FORM_COLUMNS                                                                                  \
    "connection_maxidletime, connection_maxmessages, connection_maxbytes, connection_minmessages, "                    \
    "connection_offlinetime, connection_featurestime, timeout_connect, timeout_intro, timeout_ehlo, timeout_helo, "    \
    "timeout_starttls, timeout_authplain, timeout_authlogin, timeout_authusername, timeout_authpassword, "             \
    "timeout_authcram, timeout_authresponse, timeout_mailfrom, timeout_rcptto, timeout_data, timeout_message, "        \
    "timeout_rset, timeout_tls, domain_maxconnecting, domain_maxconnections, domain_maxconnects, domain_maxidle, "     \
    "domain_maxmessages, domain_maxbytes, ip_maxconnecting, ip_maxconnections, ip_maxconnects, ip_maxidle, "           \
    "ip_maxmessages, ip_maxbytes, security, maxqueue, flags, meaningful"
#define KESTROM_FLOOD_FORM_COLUMNS                                                                                     \
    "pattern, name, type, domain_maxmessages, domain_maxbytes, domain_maxconnects, domain_maxconnections, "            \
    "domain_maxconnecting, domain_maxidle, ip_maxmessages, ip_maxbytes, ip_maxconnects, ip_maxconnections, "           \
    "ip_maxconnecting, ip_maxidle, connection_maxmessages, connection_maxbytes, connection_maxidletime, "              \
    "connection_minmessages, connection_offlinetime, connection_featurestime, timeout_connect, timeout_intro, "        \
    "timeout_ehlo, timeout_helo, timeout_starttls, timeout_authplain, timeout_authlogin, timeout_authusername, "       \
    "timeout_authpassword, timeout_authcram, timeout_authresponse, timeout_mailfrom, timeout_rcptto, timeout_data, "   \
    "timeout_message, timeout_rset, timeout_tls, security, flags, meaningful, maxqueue, pause, duration"
#define KESTROM_PLACEHOLDERS_39                                                                                        \
    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "  \
    "?, ?"

/// Placeholders: name, the form columns above, precedence.
inline constexpr const char *q_insert_capacity = "insert into capacity (name, " KESTROM_CAPACITY_FORM_COLUMNS
                                                 ", precedence) values (?, " KESTROM_PLACEHOLDERS_39 ", ?)";

/// Placeholders: name, the form columns above, id.
inline constexpr const char *q_update_capacity =
    "update capacity set name = ?, connection_maxidletime = ?, connection_maxmessages = ?, connection_maxbytes = ?, "
    "connection_minmessages = ?, connection_offlinetime = ?, connection_featurestime = ?, timeout_connect = ?, "
    "timeout_intro = ?, timeout_ehlo = ?, timeout_helo = ?, timeout_starttls = ?, timeout_authplain = ?, "
    "timeout_authlogin = ?, timeout_authusername = ?, timeout_authpassword = ?, timeout_authcram = ?, "
    "timeout_authresponse = ?, timeout_mailfrom = ?, timeout_rcptto = ?, timeout_data = ?, timeout_message = ?, "
    "timeout_rset = ?, timeout_tls = ?, domain_maxconnecting = ?, domain_maxconnections = ?, domain_maxconnects = ?, "
    "domain_maxidle = ?, domain_maxmessages = ?, domain_maxbytes = ?, ip_maxconnecting = ?, ip_maxconnections = ?, "
    "ip_maxconnects = ?, ip_maxidle = ?, ip_maxmessages = ?, ip_maxbytes = ?, security = ?, maxqueue = ?, "
    "flags = ?, meaningful = ? where id = ?";

/// Placeholders: precedence (64-bit), id.
inline constexpr const char *q_update_capacity_order = "update capacity set precedence = ? where id = ?";

/// Placeholder: id.
inline constexpr const char *q_delete_capacity = "delete from capacity where id = ?";

/// Placeholders: pool_id, localip, domain.
inline constexpr const char *q_select_capacity_rule =
    "select id, capacity_id from capacity_rules where pool_id = ? and localip = ? and domain = ?";

/// Placeholders: capacity_id, then the pool_id, localip and domain of the rule.
inline constexpr const char *q_update_capacity_rule =
    "update capacity_rules set capacity_id = ? where pool_id = ? and localip = ? and domain = ?";

/// Placeholder: id.
inline constexpr const char *q_delete_capacity_rule = "delete from capacity_rules where id = ?";

/// Placeholder: capacity_id.
inline constexpr const char *q_delete_capacity_rules = "delete from capacity_rules where capacity_id = ?";

/// Placeholder: name.
inline constexpr const char *q_insert_capacity_schedule = "insert into capacity_schedules (name) values (?)";

/// Placeholders: name, id.
inline constexpr const char *q_update_capacity_schedule = "update capacity_schedules set name = ? where id = ?";

/// Placeholder: id.
inline constexpr const char *q_delete_capacity_schedule = "delete from capacity_schedules where id = ?";

/// Placeholders: localip, domain, schedule_id.
inline constexpr const char *q_insert_capacity_schedule_rule =
    "insert into capacity_schedules_rules (localip, domain, schedule_id) values (?, ?, ?)";

/// Placeholders: localip, domain.
inline constexpr const char *q_select_capacity_schedule_rule =
    "select id, localip, domain, schedule_id from capacity_schedules_rules where localip = ? and domain = ?";

/// Placeholders: schedule_id, then the localip and domain of the rule.
inline constexpr const char *q_update_capacity_schedule_rule =
    "update capacity_schedules_rules set schedule_id = ? where localip = ? and domain = ?";

/// Placeholder: id.
inline constexpr const char *q_delete_capacity_schedule_rule = "delete from capacity_schedules_rules where id = ?";

/// Placeholder: schedule_id.
inline constexpr const char *q_delete_capacity_schedule_rules =
    "delete from capacity_schedules_rules where schedule_id = ?";

/// Placeholders: schedule_id, capacity_id, day, transfer.
inline constexpr const char *q_insert_capacity_schedule_step =
    "insert into capacity_schedules_steps (schedule_id, capacity_id, day, transfer) values (?, ?, ?, ?)";

/// Placeholders: schedule_id, capacity_id, day, transfer, id.
inline constexpr const char *q_update_capacity_schedule_step =
    "update capacity_schedules_steps set schedule_id = ?, capacity_id = ?, day = ?, transfer = ? where id = ?";

/// Placeholders: schedule_id, day.
inline constexpr const char *q_select_capacity_schedule_step =
    "select id, schedule_id, capacity_id, day, transfer from capacity_schedules_steps where schedule_id = ? and "
    "day = ?";

/// Placeholder: id.
inline constexpr const char *q_delete_capacity_schedule_step = "delete from capacity_schedules_steps where id = ?";

/// Placeholder: schedule_id.
inline constexpr const char *q_delete_capacity_schedule_steps =
    "delete from capacity_schedules_steps where schedule_id = ?";

/// Placeholder: capacity_id.
inline constexpr const char *q_delete_capacity_schedule_capacity_steps =
    "delete from capacity_schedules_steps where capacity_id = ?";

/// Placeholders: day, updated (64-bit), localip, domain.
inline constexpr const char *q_insert_capacity_schedule_state =
    "insert into capacity_schedules_states (day, updated, localip, domain) values (?, ?, ?, ?)";

/// Placeholders: day, updated (64-bit), then the localip and domain of the state.
inline constexpr const char *q_update_capacity_schedule_state =
    "update capacity_schedules_states set day = ?, updated = ? where localip = ? and domain = ?";

/// Placeholder: id.
inline constexpr const char *q_delete_capacity_schedule_state = "delete from capacity_schedules_states where id = ?";

/// Placeholder: schedule_id. A state has no schedule column: a schedule's states are those of the pairs its rules
/// name, so this must run before the rules go.
inline constexpr const char *q_delete_capacity_schedule_states =
    "delete from capacity_schedules_states where exists (select 1 from capacity_schedules_rules where "
    "capacity_schedules_rules.schedule_id = ? and capacity_schedules_rules.localip = capacity_schedules_states.localip "
    "and capacity_schedules_rules.domain = capacity_schedules_states.domain)";

/// Placeholders: the flood form columns above.
inline constexpr const char *q_insert_flood_response =
    "insert into flood_responses (" KESTROM_FLOOD_FORM_COLUMNS ") values (" KESTROM_PLACEHOLDERS_39 ", ?, ?, ?, ?, ?)";

/// Placeholders: the flood form columns above, id.
inline constexpr const char *q_update_flood_response =
    "update flood_responses set pattern = ?, name = ?, type = ?, domain_maxmessages = ?, domain_maxbytes = ?, "
    "domain_maxconnects = ?, domain_maxconnections = ?, domain_maxconnecting = ?, domain_maxidle = ?, "
    "ip_maxmessages = ?, ip_maxbytes = ?, ip_maxconnects = ?, ip_maxconnections = ?, ip_maxconnecting = ?, "
    "ip_maxidle = ?, connection_maxmessages = ?, connection_maxbytes = ?, connection_maxidletime = ?, "
    "connection_minmessages = ?, connection_offlinetime = ?, connection_featurestime = ?, timeout_connect = ?, "
    "timeout_intro = ?, timeout_ehlo = ?, timeout_helo = ?, timeout_starttls = ?, timeout_authplain = ?, "
    "timeout_authlogin = ?, timeout_authusername = ?, timeout_authpassword = ?, timeout_authcram = ?, "
    "timeout_authresponse = ?, timeout_mailfrom = ?, timeout_rcptto = ?, timeout_data = ?, timeout_message = ?, "
    "timeout_rset = ?, timeout_tls = ?, security = ?, flags = ?, meaningful = ?, maxqueue = ?, pause = ?, "
    "duration = ? where id = ?";

/// Placeholder: id.
inline constexpr const char *q_delete_flood_response = "delete from flood_responses where id = ?";

#undef KESTROM_CAPACITY_FORM_COLUMNS
#undef KESTROM_FLOOD_FORM_COLUMNS
#undef KESTROM_PLACEHOLDERS_39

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

// The console's DKIM keys and their patterns; "expire" is a `BigInteger`.
inline constexpr const char *q_select_dkim_keys_meta =
    "select id, domain, selector, priority, enabled from dkim_keys order by domain";

/// Placeholder: id. The columns the key loader reads.
inline constexpr const char *q_select_dkim_key =
    "select id, domain, selector, privatekey, headers, expire, enforce, dkim, arc, oversign, priority, report, "
    "algorithm, canonicalization, enabled from dkim_keys where id = ?";

/// Placeholder: key_id.
inline constexpr const char *q_select_dkim_key_patterns =
    "select id, sign, type from dkim_patterns where key_id = ? order by id";

/// Placeholders: domain, selector, privatekey, headers, expire, enforce, dkim, arc, oversign, priority, report,
/// algorithm, canonicalization, enabled.
inline constexpr const char *q_insert_dkim_key =
    "insert into dkim_keys (domain, selector, privatekey, headers, expire, enforce, dkim, arc, oversign, priority, "
    "report, algorithm, canonicalization, enabled) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

/// Placeholders: as the insert, then id.
inline constexpr const char *q_update_dkim_key =
    "update dkim_keys set domain = ?, selector = ?, privatekey = ?, headers = ?, expire = ?, enforce = ?, dkim = ?, "
    "arc = ?, oversign = ?, priority = ?, report = ?, algorithm = ?, canonicalization = ?, enabled = ? where id = ?";

/// Placeholders: enabled, id.
inline constexpr const char *q_update_dkim_key_toggle = "update dkim_keys set enabled = ? where id = ?";

/// Placeholders: key_id, sign, type.
inline constexpr const char *q_insert_dkim_pattern = "insert into dkim_patterns (key_id, sign, type) values (?, ?, ?)";

/// Placeholder: id.
inline constexpr const char *q_delete_dkim_key = "delete from dkim_keys where id = ?";

/// Placeholder: key_id.
inline constexpr const char *q_delete_dkim_key_pattern = "delete from dkim_patterns where key_id = ?";

/// Placeholder: id.
inline constexpr const char *q_delete_dkim_pattern = "delete from dkim_patterns where id = ?";

// The console's routing patterns: MX pattern and IP range groups with their members, host-name overrides and
// local-delivery rules.
inline constexpr const char *q_select_mx_patterns = "select id, group_id, pattern from mx_patterns order by id";

inline constexpr const char *q_select_ip_ranges = "select id, group_id, iprange from ip_ranges order by id";

/// Placeholder: id.
inline constexpr const char *q_select_dns_entry = "select hostname, ip from dns where id = ?";

/// Placeholder: name.
inline constexpr const char *q_insert_mx_pattern_group = "insert into mx_pattern_groups (name) values (?)";

/// Placeholders: name, id.
inline constexpr const char *q_update_mx_pattern_group = "update mx_pattern_groups set name = ? where id = ?";

/// Placeholder: id.
inline constexpr const char *q_delete_mx_pattern_group = "delete from mx_pattern_groups where id = ?";

/// Placeholders: group_id, pattern.
inline constexpr const char *q_insert_mx_pattern = "insert into mx_patterns (group_id, pattern) values (?, ?)";

/// Placeholders: group_id, pattern, id.
inline constexpr const char *q_update_mx_pattern = "update mx_patterns set group_id = ?, pattern = ? where id = ?";

/// Placeholder: id.
inline constexpr const char *q_delete_mx_pattern = "delete from mx_patterns where id = ?";

/// Placeholder: group_id.
inline constexpr const char *q_delete_mx_patterns_group = "delete from mx_patterns where group_id = ?";

/// Placeholder: name.
inline constexpr const char *q_insert_ip_range_group = "insert into ip_range_groups (name) values (?)";

/// Placeholders: name, id.
inline constexpr const char *q_update_ip_range_group = "update ip_range_groups set name = ? where id = ?";

/// Placeholder: id.
inline constexpr const char *q_delete_ip_range_group = "delete from ip_range_groups where id = ?";

/// Placeholders: group_id, iprange.
inline constexpr const char *q_insert_ip_range = "insert into ip_ranges (group_id, iprange) values (?, ?)";

/// Placeholders: group_id, iprange, id.
inline constexpr const char *q_update_ip_range = "update ip_ranges set group_id = ?, iprange = ? where id = ?";

/// Placeholder: id.
inline constexpr const char *q_delete_ip_range = "delete from ip_ranges where id = ?";

/// Placeholder: group_id.
inline constexpr const char *q_delete_ip_range_by_group = "delete from ip_ranges where group_id = ?";

/// Placeholders: hostname, ip.
inline constexpr const char *q_insert_dns = "insert into dns (hostname, ip) values (?, ?)";

/// Placeholders: hostname, ip, id.
inline constexpr const char *q_update_dns = "update dns set hostname = ?, ip = ? where id = ?";

/// Placeholder: id.
inline constexpr const char *q_delete_dns = "delete from dns where id = ?";

/// Placeholders: type, incoming, routingkey, queue.
inline constexpr const char *q_insert_local =
    "insert into locals (type, incoming, routingkey, queue) values (?, ?, ?, ?)";

/// Placeholder: id.
inline constexpr const char *q_delete_local = "delete from locals where id = ?";

} // namespace Database
