#include "auth/hardcodedengine.h"

#include "auth/resolvedoperation.h"
#include "foundation/toolbox/tokenize.h"

#include <cstring>

namespace Norvander::Auth::Hardcoded
{

Engine::Engine(Event::Loop *loop, const char *address) : _loop(loop)
{
    const char *list = std::strlen(address) >= 12 ? address + 12 : "";
    for (const auto &entry : Toolbox::Tokenize(list, ",", true))
    {
        auto colon = entry.find(':');
        if (colon == std::string::npos) continue;
        _users[entry.substr(0, colon)] = entry.substr(colon + 1);
    }
}

Operation *Engine::authenticate(const char *user, const char *password, Handler *handler)
{
    auto found = _users.find(user);
    // An empty password would let anyone in who knows the user name.
    bool verdict = found != _users.end() && !found->second.empty() && found->second == password;
    return new ResolvedOperation(handler, user, _loop, verdict);
}

} // namespace Norvander::Auth::Hardcoded
