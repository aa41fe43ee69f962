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
