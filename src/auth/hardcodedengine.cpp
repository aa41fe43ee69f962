#include "auth/hardcodedengine.h"

#include "auth/resolvedoperation.h"
#include "foundation/toolbox/tokenize.h"

#include <cstring>

namespace Norvander::Auth::Hardcoded
{

namespace
{

/**
 * Whether the given password is the stored one, in a time that depends on the
 * given text's length alone: an early exit at the first differing byte would
 * let a client find the password byte by byte from the answer times.
 */
bool same(const std::string &stored, const char *given)
{
    const size_t length = std::strlen(given);
    unsigned char difference = stored.size() != length;
    for (size_t i = 0; i < length; ++i)
        difference |= static_cast<unsigned char>(given[i] ^ stored[i % stored.size()]);
    return difference == 0;
}

} // namespace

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
    bool verdict = found != _users.end() && !found->second.empty() && same(found->second, password);
    return new ResolvedOperation(handler, user, _loop, verdict);
}

} // namespace Norvander::Auth::Hardcoded
