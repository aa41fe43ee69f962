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

} // namespace Database
