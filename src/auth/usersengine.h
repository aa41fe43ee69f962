#pragma once
#include "auth/crypt.h"
#include "auth/engine.h"

#include <string>
#include <vector>

namespace Norvander::Event
{
class Loop;
}

namespace Norvander::Auth::Users
{

/**
 * The system's accounts (passwd, then shadow when the password field is "x"),
 * for user names that match one of a list of shell patterns, ignoring case.
 * Reading shadow needs the rights of the process; without them every check fails.
 */
class Engine : public Auth::Engine
{
public:
    /// The comma-separated pattern list, without the "users://" prefix.
    Engine(Event::Loop *loop, const char *patterns);

    Operation *authenticate(const char *user, const char *password, Handler *handler) override;

private:
    bool check(const char *user, const char *password);

    Event::Loop *_loop;
    std::vector<std::string> _patterns;
    Crypt _crypt;
};

} // namespace Norvander::Auth::Users
