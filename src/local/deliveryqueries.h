#pragma once
/*
 * The stored statements of the settings groups that shape delivery: pools, pauses,
 * error rules, MX-pattern and IP-range groups. Every one reads "order by id": lookups
 * take the first match and hashes are order-sensitive, while PostgreSQL hands rows
 * back in a new order after an update.
 */

namespace Database
{

inline constexpr const char *q_select_pools = "select id, name, description from pools order by id";

/// Placeholder: pool_id.
inline constexpr const char *q_select_pool_ips =
    "select id, pool_id, localip from pool_ips where pool_id = ? order by id";

/// Placeholders: this server's identifier, now (epoch seconds, 64-bit).
inline constexpr const char *q_select_paused =
    "select id, localip, target, tag, server, expire from paused "
    "where (server = 0 or server = ?) and (expire = 0 or expire > ?) order by id";

/// Placeholder: this server's identifier.
inline constexpr const char *q_select_errors =
    "select id, server, pool_id, localip, domain, tag, code, extended, description, occurrences, enabled "
    "from errors where server = 0 or server = ? order by id";

inline constexpr const char *q_select_mx_pattern_groups = "select id, name from mx_pattern_groups order by id";

/// Placeholder: group_id.
inline constexpr const char *q_select_mx_group_patterns =
    "select id, pattern from mx_patterns where group_id = ? order by id";

inline constexpr const char *q_select_ip_range_groups = "select id, name from ip_range_groups order by id";

/// Placeholder: group_id.
inline constexpr const char *q_select_ip_group_ranges =
    "select id, iprange from ip_ranges where group_id = ? order by id";

} // namespace Database
