#include "responses/settings.h"

#include "capacity/recipients.h"
#include "foundation/json/value.h"
#include "responses/action.h"
#include "responses/pattern.h"
#include "sql/rows.h"

#include <algorithm>
#include <set>

namespace Responses
{

namespace
{

const char *const q_select_actions = "select  id,  name,  action,  value from response_actions";
const char *const q_select_patterns = "select  id,  domain,  pool_id,  localip,  pattern,  name,  type,  priority,  "
                                      "final from response_patterns order by priority asc";

using Composites = std::vector<CompositeAction *>;

/// Whether a cycle can be reached from `composite`: depth first, `path` holds the composites being walked.
bool cyclic(const CompositeAction *composite, std::set<const Action *> &path, std::set<const Action *> &clean)
{
    if (path.count(composite) != 0) return true;
    if (clean.count(composite) != 0) return false;
    path.insert(composite);
    for (const auto &child : composite->children())
    {
        const auto *inner = dynamic_cast<const CompositeAction *>(child.get());
        if (inner != nullptr && cyclic(inner, path, clean)) return true;
    }
    path.erase(composite);
    // a diamond reaches this child again: it was found free of cycles once
    clean.insert(composite);
    return false;
}

} // namespace

Settings::~Settings() = default;

Settings::Settings(Norvander::Sql::Connection *connection)
{
    for (const auto &row : Norvander::Sql::Rows(connection, q_select_actions))
    {
        try
        {
            auto value = Norvander::JSON::parse(row["value"].str().c_str());
            if (auto action = build(row, value)) _actions[action->id()] = std::move(action);
        }
        catch (const std::exception &)
        {
            // a row whose parameters make no action is left out
        }
    }

    for (const auto &[id, action] : _actions)
        if (auto *composite = dynamic_cast<CompositeAction *>(action.get())) composite->attach(*this);
    uncycle();

    for (const auto &row : Norvander::Sql::Rows(connection, q_select_patterns))
    {
        try
        {
            _patterns.push_back(std::make_shared<Pattern>(*this, connection, row));
        }
        catch (const std::exception &)
        {
            // a pattern that cannot be built, or whose links cannot be read, is left out
        }
    }
    std::sort(_patterns.begin(), _patterns.end(), less);
}

void Settings::uncycle()
{
    std::set<const Action *> clean;
    Composites cycles;
    for (const auto &[id, action] : _actions)
    {
        auto *composite = dynamic_cast<CompositeAction *>(action.get());
        std::set<const Action *> path;
        if (composite != nullptr && cyclic(composite, path, clean)) cycles.push_back(composite);
    }
    // Children go only after every composite was judged, since judging walks them.
    for (auto *composite : cycles)
    {
        composite->detach();
        _actions.erase(composite->id());
    }
}

std::shared_ptr<Action> Settings::action(unsigned int id) const
{
    auto found = _actions.find(static_cast<int>(id));
    return found == _actions.end() ? nullptr : found->second;
}

void Settings::activate(Capacity::Recipients *root) const
{
    for (const auto &pattern : _patterns)
    {
        const char *domain = pattern->domain().ascii();
        if (domain != nullptr && *domain != '\0') root->name(pattern->domain());
    }
}

} // namespace Responses
