#pragma once
#include "auth/engine.h"

#include <map>
#include <string>

namespace Norvander::Event
{
class Loop;
}

namespace Norvander::Auth::Hardcoded
{

/**
 * A fixed list "hardcoded://user:password,user:password". User names are
 * case-sensitive, a later entry for a user replaces an earlier one, and an entry
 * with an empty password never admits anybody.
 */
class Engine : public Auth::Engine
{
public:
    /// The whole address, prefix included.
    Engine(Event::Loop *loop, const char *address);

    Operation *authenticate(const char *user, const char *password, Handler *handler) override;

private:
    Event::Loop *_loop;
    std::map<std::string, std::string> _users;
};

} // namespace Norvander::Auth::Hardcoded
