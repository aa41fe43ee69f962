#pragma once
/*
 * Response rules: patterns matched against the answers of receiving SMTP servers,
 * each with the actions that then change the failure, the message, its next
 * attempt and the suppressions and pauses of the settings database.
 *
 * `Settings` is the response-rules group of a settings snapshot: the loader
 * builds it on its thread from `response_actions`, `response_patterns` and
 * `response_patterns_actions`, and it never changes afterwards. The delivery
 * state walks its sorted patterns to build each domain group's list, the SMTP
 * workers match answers against those patterns and the main loop and the workers
 * apply the actions, all at once and without locks. Patterns and actions are
 * shared: a copy of the settings, a group's list or a `Matches` keeps them alive
 * after newer settings replaced these.
 *
 * Rows that make no action or pattern are left out silently and the rest loads;
 * only a failing actions or patterns query fails the whole group.
 *
 * The response rules (namespace `Responses`): `Settings`, the response-rules group of a snapshot, built on the
 * loader thread from `response_actions`, `response_patterns` and their links (rows that make nothing left out
 * silently; composites that reach a cycle of composites refused once their children are attached, so no
 * shared-pointer cycle remains; patterns sorted by `less`, priority then id) and `activate`d on the main loop
 * through the narrow `Capacity::Recipients` (each named domain made and marked), so the rules never link the
 * delivery state; `Pattern` (exact, case-insensitive Perl regex over the whole text, fnmatch with case folding,
 * substr; limited to a local IP, or else to the MTAs of a pool, and to a recipient domain; `final`); `Matches`, the
 * patterns that matched one answer, applied in the four-argument walk (messages that inherit a kept failure, main
 * loop) or the five-argument one (the message that got the answer, its failure's JSON editable, SMTP worker);
 * `Action` and its seventeen kinds (`SetResultPropertyAction` … `PauseAction`, parameters parsed once, `apply`
 * const, stateless and never throwing, values stored as copies; set paths that would turn the document into an
 * array refused at load), which change the message, the result, the `Email::NextAttempt` and, through
 * `Database::Saver`, the suppressions and pauses. Immutable after loading and used by every SMTP worker and the
 * main loop at once. The console's "/responseaction" form: `Value` turns the posted variables into the keyword and
 * JSON value a `response_actions` row stores, through the static `parse` of seven kinds (patches and pools as the
 * rewrite forms; retry's delay and JSON flags, composite ids, pause sides and expiry checked; suppression texts as
 * sent); pointers must begin with "/", and a set's first part must name a member; every refusal a
 * `std::runtime_error` in the form's words, a missing "property" a `std::logic_error`.
 *
 * It links: rewrites, email, result, database, local, capacity, config, dns, sql, httpd, web_form, foundation_json,
 * foundation_toolbox, Boost.Regex.
 */
#include <map>
#include <memory>
#include <vector>

namespace Capacity
{
class Recipients;
}

namespace Norvander::Sql
{
class Connection;
}

namespace Responses
{

class Action;
class Pattern;

class Settings
{
public:
    /// Loader thread. Throws when the actions or the patterns cannot be queried.
    explicit Settings(Norvander::Sql::Connection *connection);
    /// A copy shares the patterns and actions.
    Settings(const Settings &) = default;
    virtual ~Settings();

    /// Null for an id that no loaded action has.
    std::shared_ptr<Action> action(unsigned int id) const;

    /// Main loop: makes every domain that a pattern names exist and marks it as named by a setting.
    void activate(Capacity::Recipients *root) const;

    /// By priority, then id.
    const std::vector<std::shared_ptr<Pattern>> &patterns() const { return _patterns; }
    /// By id.
    const std::map<int, std::shared_ptr<Action>> &actions() const { return _actions; }

private:
    /// Composites from which a cycle of composites can be reached leave the map and let their children go.
    void uncycle();

    std::vector<std::shared_ptr<Pattern>> _patterns;
    std::map<int, std::shared_ptr<Action>> _actions;
};

} // namespace Responses
