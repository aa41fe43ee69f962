/*
 * Holds the expected routes as plain data, one list for each kind of request, for tests to compare
 * with or walk through. The GET, POST and DELETE lists are written out by hand and then passed
 * through a helper that appends the shared REST rows, while the two REST-only lists are copies of
 * those rows. The shared rows must therefore stay above everything built from them, as the lists
 * are initialised from top to bottom. The lists are inline constants, so several test files can
 * include them without defining them twice.
 */
#pragma once
// The console's six route tables as the console documents them: path and needs-login flag, in order.
#include <vector>

namespace ConsoleTest
{

// A path is a pointer to a string literal, so comparing two with == compares addresses; compare
// them as text. The request method is not part of a row: "/paused" stands in the GET, POST and
// DELETE lists.
struct Row
{
    const char *path;
    bool login;
};

/// The REST resources: their own tables, and the end of the GET, POST and DELETE ones.
inline const std::vector<Row> restRows = {
    {"/v1/pauses", true}, {"/v1/errors", true},  {"/v1/inject", true},       {"/v1/externalmtas", true},
    {"/v1/pools", true},  {"/v1/poolips", true}, {"/v1/suppressions", true},
};

// Takes the list by value, so it can append to its own copy and hand that back. The REST rows come
// last and in their own order: 42 POST rows become 49, with "/v1/pauses" as the 43rd.
inline std::vector<Row> withRest(std::vector<Row> rows)
{
    rows.insert(rows.end(), restRows.begin(), restRows.end());
    return rows;
}

// Only "/loggedon" and "/start" can be asked for without a login; the appended REST rows need one
// too.
inline const std::vector<Row> getRows = withRest({
    {"/loggedon", false},
    {"/mtas", true},
    {"/mta", true},
    {"/domains", true},
    {"/tags", true},
    {"/paused", true},
    {"/dkimkeys", true},
    {"/dkimkey", true},
    {"/iprangegroups", true},
    {"/ipranges", true},
    {"/mxpatterngroups", true},
    {"/mxpatterns", true},
    {"/newkey", true},
    {"/publickey", true},
    {"/responsematches", true},
    {"/responsepatterns", true},
    {"/responsepattern", true},
    {"/responsecrosses", true},
    {"/responsecross", true},
    {"/responseactions", true},
    {"/responseaction", true},
    {"/resttokens", true},
    {"/vapid", true},
    {"/subscriptions", true},
    {"/pools", true},
    {"/pool", true},
    {"/poolips", true},
    {"/patterns", true},
    {"/pattern", true},
    {"/logfiles", true},
    {"/capacities", true},
    {"/capacity", true},
    {"/capacityschedules", true},
    {"/capacityschedulerules", true},
    {"/capacityschedulesteps", true},
    {"/capacityschedulestates", true},
    {"/cluster", true},
    {"/rewritetriggers", true},
    {"/rewriteconditions", true},
    {"/rewriteactions", true},
    {"/suppressions", true},
    {"/externalmtas", true},
    {"/locals", true},
    {"/connections", true},
    {"/start", false},
    {"/hostnames", true},
    {"/hostname", true},
    {"/dns", true},
    {"/errors", true},
    {"/error", true},
    {"/validation", true},
    {"/config", true},
    {"/useragent", true},
    {"/navigationoptions", true},
});

// "/login" is the one row open to everybody, as nobody could log in otherwise. "/logout" does need
// a login.
inline const std::vector<Row> postRows = withRest({
    {"/login", false},
    {"/logout", true},
    {"/paused", true},
    {"/capacity", true},
    {"/capacities", true},
    {"/capacityrule", true},
    {"/capacityschedule", true},
    {"/capacityschedulerule", true},
    {"/capacityschedulestep", true},
    {"/capacityschedulestate", true},
    {"/dkimkey", true},
    {"/dkimkeytoggle", true},
    {"/dkimpattern", true},
    {"/iprangegroups", true},
    {"/ipranges", true},
    {"/mxpatterngroups", true},
    {"/mxpatterns", true},
    {"/mxpatternmatch", true},
    {"/responsepattern", true},
    {"/responsepatterns", true},
    {"/responsecross", true},
    {"/responsecrosses", true},
    {"/responseaction", true},
    {"/resttoken", true},
    {"/pools", true},
    {"/poolips", true},
    {"/pattern", true},
    {"/match", true},
    {"/rewritetrigger", true},
    {"/rewritetriggers", true},
    {"/rewritecondition", true},
    {"/rewriteaction", true},
    {"/rewriteactions", true},
    {"/suppression", true},
    {"/externalmta", true},
    {"/local", true},
    {"/mta", true},
    {"/hostname", true},
    {"/error", true},
    {"/revive", true},
    {"/subscription", true},
    {"/testnotification", true},
});

// No row is open here. The list differs from the POST one in places, such as
// "/capacityschedulestates" and "/rewriteconditions", which are only deleted, so a new route has
// to be entered in each list it belongs to.
inline const std::vector<Row> deleteRows = withRest({
    {"/capacityrule", true},
    {"/paused", true},
    {"/capacity", true},
    {"/capacityschedule", true},
    {"/capacityschedulerule", true},
    {"/capacityschedulestep", true},
    {"/capacityschedulestate", true},
    {"/capacityschedulestates", true},
    {"/dkimkey", true},
    {"/dkimpattern", true},
    {"/iprangegroups", true},
    {"/ipranges", true},
    {"/mxpatterngroups", true},
    {"/mxpatterns", true},
    {"/responsepattern", true},
    {"/responsecross", true},
    {"/responseaction", true},
    {"/resttoken", true},
    {"/pools", true},
    {"/poolips", true},
    {"/pattern", true},
    {"/rewritetrigger", true},
    {"/rewritecondition", true},
    {"/rewriteconditions", true},
    {"/rewriteaction", true},
    {"/suppression", true},
    {"/externalmta", true},
    {"/local", true},
    {"/hostname", true},
    {"/error", true},
    {"/subscription", true},
});

// These two are copies, so a row added to restRows shows up in five lists: GET, POST, DELETE and
// both of these.
inline const std::vector<Row> postRestRows = restRows;
inline const std::vector<Row> deleteRestRows = restRows;

// This list does not go through withRest, so it has no REST rows.
inline const std::vector<Row> connectRows = {
    {"/events", true},
    {"/monitor", true},
    {"/logfile", true},
    {"/log", true},
};

} // namespace ConsoleTest
