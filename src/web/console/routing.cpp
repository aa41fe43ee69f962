/*
 * Answers the console's requests to list, edit, delete and try out the routing patterns. A read
 * hands a select and a JSON view to handle_get_rows or handle_get_row. An edit goes through
 * handle_post_query to a work function that checks the form first and only then calls
 * insert_or_update, where an id of 0 stands for a new row; a thrown int is the status to answer.
 * Each write passes an UpdateFlag for the kind of data it changes. The two match tools run no
 * query and answer with MatchData straight from the posted texts.
 */
#include "web/console/routing.h"

#include "database/connection.h"
#include "database/json.h"
#include "database/queries.h"
#include "database/statement.h"
#include "database/updateflag.h"
#include "dns/hostname.h"
#include "dns/iprange.h"
#include "dns/organization.h"
#include "httpd/variables.h"
#include "local/deliveryqueries.h"
#include "mime/address.h"
#include "sql/row.h"
#include "sql/rows.h"
#include "status/domains/domaingroups.h"
#include "web/console/connection.h"
#include "web/console/formframe.h"
#include "web/console/getframe.h"
#include "web/form/boolean.h"
#include "web/form/fields.h"

#include <boost/regex.hpp>

#include <cstring>
#include <fnmatch.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <strings.h>

namespace Web
{

namespace
{

using Database::UpdateFlag;
using Norvander::Httpd::Variables;
using Norvander::JSON::Value;

// A missing field and an empty one come out the same here; code that must tell them apart reads
// variables.get itself.
std::string field(const Variables &variables, const char *name)
{
    const char *text = variables.get(name);
    return text == nullptr ? std::string() : std::string(text);
}

/// A group's member needs its group; a negative id names no row to update, so its statement fails.
int member(Database::Connection &database, const UpdateFlag &groups, Norvander::Sql::Constant insert,
           Norvander::Sql::Constant update, int id, int group, const std::string &text)
{
    // Both checks come before insert_or_update, so a bad group or id never reaches a statement:
    // group 0 gives 400, id -3 gives 409, and id 0 passes as a new entry.
    if (group < 1) throw 400;
    if (id < 0) throw 409;
    // One binder serves both statements, so insert and update must both take the group first and
    // the text second.
    return insert_or_update(
        database, groups, insert, update, id, [&](Database::Statement &statement) { statement << group << text; }, 409);
}

// Building the two DNS objects is the whole check: a refused name throws and ends the edit before
// the database is touched. The stored pattern is the text as typed, wildcards included.
int mx_pattern_edit(Database::Connection &database, const Variables &variables)
{
    const std::string pattern = field(variables, "pattern");
    // wildcards only left of a registrable domain, which must itself be a host name
    const Norvander::Dns::Organization organization(pattern.c_str());
    // Never read again; it is there for the exception its constructor throws. Removing it would
    // drop the host-name check.
    const Norvander::Dns::Hostname check(organization.utf8(), true);
    return member(database, UpdateFlag::mxpatterngroups, Database::q_insert_mx_pattern, Database::q_update_mx_pattern,
                  number(variables, "id"), number(variables, "group"), pattern);
}

// Parses the range only to see whether it can be read, then stores the posted text. The group
// comes from "group_id" here, while an MX pattern posts it as "group".
int ip_range_edit(Database::Connection &database, const Variables &variables)
{
    const char *range = variables.get("iprange");
    try
    {
        // Thrown as an int, so the handler for std::runtime_error below lets it pass. It must stay
        // ahead of strlen, which needs a real string.
        if (range == nullptr) throw 400;
        Norvander::Dns::IpRange parsed(range, std::strlen(range));
    }
    catch (const std::runtime_error &)
    {
        throw 400;
    }
    // At this point range is not null, which the conversion to std::string for this call relies
    // on.
    return member(database, UpdateFlag::iprangegroups, Database::q_insert_ip_range, Database::q_update_ip_range,
                  number(variables, "id"), number(variables, "group_id"), range);
}

int hostname_edit(Database::Connection &database, const Variables &variables)
{
    // Parsed outside the binder, so a refused name throws before insert_or_update is called. The
    // UTF-8 form is bound, not the text as typed.
    const Norvander::Dns::Hostname hostname(field(variables, "hostname").c_str(), true);
    return insert_or_update(
        database, UpdateFlag::dns, Database::q_insert_dns, Database::q_update_dns, number(variables, "id"),
        [&](Database::Statement &statement)
        { statement << std::string(hostname.utf8() == nullptr ? "" : hostname.utf8()) << field(variables, "ip"); });
}

// Adds a rule and never changes one: the id is fixed at 0 and the insert is passed in the update's
// place as well, so an "id" in the form has no effect.
int local_edit(Database::Connection &database, const Variables &variables)
{
    const std::string type = field(variables, "type");
    const std::string incoming = field(variables, "incoming");
    // the delivery side would take a rule that it cannot read for one that never matches
    try
    {
        // Both objects are built and dropped for their exceptions. The second argument of
        // boost::regex matters to the language too: with incoming alone in the parentheses, the
        // line would declare a variable of that name and check nothing.
        if (type == "exact") Norvander::Mime::Address(incoming.data(), incoming.size(), true);
        if (type == "regex") boost::regex(incoming, boost::regex::perl);
    }
    catch (const std::exception &)
    {
        throw 400;
    }
    return insert_or_update(database, UpdateFlag::addresses, Database::q_insert_local, Database::q_insert_local, 0,
                            [&](Database::Statement &statement)
                            {
                                statement << type << incoming << field(variables, "routingkey")
                                          << (Boolean(variables.get("queue"), false) ? 1 : 0);
                            });
}

/// The local-delivery rules' matching, for a rule tried before it is stored.
MatchData match(const std::string &type, const std::string &pattern, const std::optional<std::string> &input)
{
    // Type names are compared without regard to case, and a name other than the three tested falls
    // through to the regular expression. Without an input, a usable pattern still reports valid,
    // with match false.
    if (strcasecmp(type.c_str(), "exact") == 0)
        return MatchData(true, input && strcasecmp(input->c_str(), pattern.c_str()) == 0);
    if (strcasecmp(type.c_str(), "substr") == 0)
        return MatchData(true, input && strcasestr(input->c_str(), pattern.c_str()) != nullptr);
    if (strcasecmp(type.c_str(), "fnmatch") == 0)
    {
        // The empty text only stands in so that fnmatch can run over the pattern. For pattern "*"
        // it returns 0, yet without an input the match below is still reported as false.
        const int result = ::fnmatch(pattern.c_str(), input ? input->c_str() : "", FNM_CASEFOLD);
        // fnmatch returns 0 for a match and FNM_NOMATCH for none; another value is an error and
        // marks the pattern as unusable.
        if (result != 0 && result != FNM_NOMATCH) return MatchData(false, false);
        return MatchData(true, input && result == 0);
    }
    try
    {
        // Compiled even without an input, since the compilation decides valid. Captures are
        // switched off because only the yes or no is used.
        const boost::regex expression(pattern, boost::regex::perl | boost::regex::icase | boost::regex::nosubs);
        return MatchData(true, input && boost::regex_match(*input, expression));
    }
    catch (const std::runtime_error &)
    {
        // no expression, or one the library gave up on
        return MatchData(false, false);
    }
}

} // namespace

// Built by hand so that the column group_id appears as "group", the name that mx_pattern_edit
// reads back from the form.
MxPatternsData::MxPatternsData(const Norvander::Sql::Rows &rows) : Value(fjson_type_array)
{
    for (const auto &row : rows)
    {
        Value element(fjson_type_object);
        element.set("id", Value(stored(row["id"].str().c_str())));
        element.set("group", Value(stored(row["group_id"].str().c_str())));
        element.set("pattern", Value(row["pattern"].str()));
        append(element);
    }
}

MatchData::MatchData(bool valid, bool match) : Value(fjson_type_object)
{
    set("valid", Value(valid));
    set("match", Value(match));
}

void handle_get_ip_range_groups(Context *context, Connection &connection, const Norvander::Httpd::Header &)
{
    handle_get_rows<Database::Json>(context, connection, Database::q_select_ip_range_groups);
}

void handle_get_ip_ranges(Context *context, Connection &connection, const Norvander::Httpd::Header &)
{
    handle_get_rows<Database::Json>(context, connection, Database::q_select_ip_ranges);
}

void handle_get_mx_pattern_groups(Context *context, Connection &connection, const Norvander::Httpd::Header &)
{
    handle_get_rows<Database::Json>(context, connection, Database::q_select_mx_pattern_groups);
}

void handle_get_mx_patterns(Context *context, Connection &connection, const Norvander::Httpd::Header &)
{
    handle_get_rows<MxPatternsData>(context, connection, Database::q_select_mx_patterns);
}

void handle_get_locals(Context *context, Connection &connection, const Norvander::Httpd::Header &)
{
    handle_get_rows<Database::Json>(context, connection, Database::q_select_locals);
}

void handle_get_hostnames(Context *context, Connection &connection, const Norvander::Httpd::Header &)
{
    handle_get_rows<Database::Json>(context, connection, Database::q_select_dns);
}

void handle_get_hostname(Context *context, Connection &connection, const Norvander::Httpd::Header &header)
{
    handle_get_row<Database::Json>(context, connection, Database::q_select_dns_entry, looked(variables(header), "id"));
}

void handle_post_ip_range_group(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                                const Variables &variables)
{
    // The lambda captures nothing and works on its own parameters, whose variables hides the
    // handler's; handle_post_query decides when and with what it runs.
    handle_post_query(context, connection, variables,
                      [](Database::Connection &database, const Variables &variables)
                      {
                          return insert_or_update(
                              database, UpdateFlag::iprangegroups, Database::q_insert_ip_range_group,
                              Database::q_update_ip_range_group, number(variables, "id"),
                              [&](Database::Statement &statement) { statement << field(variables, "name"); });
                      });
}

void handle_post_ip_range(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                          const Variables &variables)
{
    handle_post_query(context, connection, variables, ip_range_edit);
}

void handle_post_mx_pattern_group(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                                  const Variables &variables)
{
    handle_post_query(context, connection, variables,
                      [](Database::Connection &database, const Variables &variables)
                      {
                          return insert_or_update(
                              database, UpdateFlag::mxpatterngroups, Database::q_insert_mx_pattern_group,
                              Database::q_update_mx_pattern_group, number(variables, "id"),
                              [&](Database::Statement &statement) { statement << field(variables, "name"); });
                      });
}

void handle_post_mx_pattern(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                            const Variables &variables)
{
    handle_post_query(context, connection, variables, mx_pattern_edit);
}

void handle_post_mx_pattern_match(Context *, Connection &connection, const Norvander::Httpd::Header &,
                                  const Variables &variables)
{
    // Optional, so that the name can be built inside the try and still be there for the match
    // after it.
    std::optional<Norvander::Dns::Hostname> hostname;
    try
    {
        hostname.emplace(field(variables, "hostname").c_str(), true);
    }
    catch (const std::exception &)
    {
        // A bad host name is a fault of the request and gives 400; a bad pattern is what the tool
        // is there to find, so below it gets a normal answer.
        connection.response(400);
        return;
    }
    try
    {
        const Status::MxPattern pattern(field(variables, "pattern").c_str());
        connection.response(MatchData(true, pattern.matches(*hostname)));
    }
    catch (const std::exception &)
    {
        connection.response(MatchData(false, false));
    }
}

void handle_post_match(Context *, Connection &connection, const Norvander::Httpd::Header &, const Variables &variables)
{
    const char *type = variables.get("type");
    const char *pattern = variables.get("pattern");
    if (type == nullptr || pattern == nullptr)
    {
        connection.response(MatchData(false, false));
        return;
    }
    // A missing input stays apart from an empty one: fnmatch with "*" matches the empty text but
    // not the missing one. The strings are copied, because the work below runs on another thread
    // and must not hold pointers into variables.
    const char *input = variables.get("input");
    const std::optional<std::string> value = input == nullptr ? std::nullopt : std::optional<std::string>(input);
    // the caller's expression may take the library up to its complexity limit: never on the web thread
    connection.thread([kind = std::string(type), text = std::string(pattern), value](Connection &connection)
                      { connection.response(match(kind, text, value)); });
}

void handle_post_local(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                       const Variables &variables)
{
    handle_post_query(context, connection, variables, local_edit);
}

void handle_post_hostname(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                          const Variables &variables)
{
    handle_post_query(context, connection, variables, hostname_edit);
}

void handle_delete_ip_range_group(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                                  const Variables &variables)
{
    // Both statements get the same id: the group's ranges go as well, so none is left pointing to
    // a group that no longer exists.
    handle_delete_query(context, connection, UpdateFlag::iprangegroups,
                        {Database::q_delete_ip_range_by_group, Database::q_delete_ip_range_group},
                        number(variables, "id"));
}

void handle_delete_ip_range(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                            const Variables &variables)
{
    handle_delete_query(context, connection, UpdateFlag::iprangegroups, Database::q_delete_ip_range,
                        number(variables, "id"));
}

void handle_delete_mx_pattern_group(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                                    const Variables &variables)
{
    handle_delete_query(context, connection, UpdateFlag::mxpatterngroups,
                        {Database::q_delete_mx_pattern_group, Database::q_delete_mx_patterns_group},
                        number(variables, "id"));
}

void handle_delete_mx_pattern(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                              const Variables &variables)
{
    handle_delete_query(context, connection, UpdateFlag::mxpatterngroups, Database::q_delete_mx_pattern,
                        number(variables, "id"));
}

void handle_delete_local(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                         const Variables &variables)
{
    // The same flag as in local_edit, because the delete changes the same rules.
    handle_delete_query(context, connection, UpdateFlag::addresses, Database::q_delete_local, number(variables, "id"));
}

void handle_delete_hostname(Context *context, Connection &connection, const Norvander::Httpd::Header &,
                            const Variables &variables)
{
    handle_delete_query(context, connection, UpdateFlag::dns, Database::q_delete_dns, number(variables, "id"));
}

} // namespace Web
