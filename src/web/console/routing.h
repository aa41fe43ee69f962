/*
 * Declares the console's handlers for the routing patterns and the two JSON views made for their
 * answers. Every handler takes the context, the connection to answer on and the request's header;
 * posts and deletes take the posted variables too. None returns a result: the answer goes out
 * through the connection. Both views derive from the JSON value and are complete once constructed.
 */
#pragma once
/*
 * The routing patterns: IP range and MX pattern groups with their entries, local deliveries and host-name
 * overrides, to view and to edit, and the tools that try a pattern before it is stored.
 */
#include "foundation/json/value.h"
#include "web/console/handlers.h"

namespace Norvander::Sql
{
// Named only by reference below, so the declaration is enough here; code that reads the rows needs
// the full type from sql/rows.h.
class Rows;
}

namespace Web
{

/// The MX patterns, each {"id", "group", "pattern"}: the group under a name of its own.
class MxPatternsData : public Norvander::JSON::Value
{
public:
    // Reads the columns id, group_id and pattern of each row, so a query for this view must select
    // all three.
    explicit MxPatternsData(const Norvander::Sql::Rows &rows);
};

/// What a pattern tool found: {"valid": whether the pattern can be used, "match": whether the value matched it}.
class MatchData : public Norvander::JSON::Value
{
public:
    // The tools pass match as false whenever valid is false, so match alone can be read as a yes.
    MatchData(bool valid, bool match);
};

void handle_get_ip_range_groups(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_ip_ranges(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_mx_pattern_groups(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_mx_patterns(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_locals(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_get_hostnames(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
// The one read here that uses the header: it picks a single entry by the "id" found there.
void handle_get_hostname(Context *context, Connection &connection, const Norvander::Httpd::Header &header);
void handle_post_ip_range_group(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                const Norvander::Httpd::Variables &variables);
void handle_post_ip_range(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                          const Norvander::Httpd::Variables &variables);
void handle_post_mx_pattern_group(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                  const Norvander::Httpd::Variables &variables);
void handle_post_mx_pattern(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                            const Norvander::Httpd::Variables &variables);
// Tries an MX pattern on a host name: a bad host name gives status 400, a bad pattern a normal
// answer with "valid" false.
void handle_post_mx_pattern_match(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                  const Norvander::Httpd::Variables &variables);
// Needs "type" and "pattern"; "input" may be missing, and then only the pattern is judged. The
// matching itself runs on another thread.
void handle_post_match(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                       const Norvander::Httpd::Variables &variables);
// Only adds rules: a posted id is not read, so changing a rule takes a delete and a new post.
void handle_post_local(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                       const Norvander::Httpd::Variables &variables);
void handle_post_hostname(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                          const Norvander::Httpd::Variables &variables);
void handle_delete_ip_range_group(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                  const Norvander::Httpd::Variables &variables);
void handle_delete_ip_range(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                            const Norvander::Httpd::Variables &variables);
void handle_delete_mx_pattern_group(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                                    const Norvander::Httpd::Variables &variables);
void handle_delete_mx_pattern(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                              const Norvander::Httpd::Variables &variables);
void handle_delete_local(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                         const Norvander::Httpd::Variables &variables);
void handle_delete_hostname(Context *context, Connection &connection, const Norvander::Httpd::Header &header,
                            const Norvander::Httpd::Variables &variables);

} // namespace Web
