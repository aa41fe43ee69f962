#include "auth/usersengine.h"

#include "auth/resolvedoperation.h"
#include "foundation/toolbox/tokenize.h"

#include <fnmatch.h>
#include <pwd.h>
#include <shadow.h>
#include <string>
#include <vector>

namespace Norvander::Auth::Users
{

Engine::Engine(Event::Loop *loop, const char *patterns) : _loop(loop), _patterns(Toolbox::Tokenize(patterns, ",", true))
{
}

bool Engine::check(const char *user, const char *password)
{
    bool admitted = false;
    for (const auto &pattern : _patterns)
    {
        if (fnmatch(pattern.c_str(), user, FNM_CASEFOLD) != 0) continue;
        admitted = true;
        break;
    }
    if (!admitted) return false;

    // Engines of several worker threads run at once, hence the reentrant lookups.
    std::vector<char> buffer(16384);
    struct passwd pw;
    struct passwd *pwresult = nullptr;
    if (getpwnam_r(user, &pw, buffer.data(), buffer.size(), &pwresult) != 0 || !pwresult) return false;
    std::string stored = pw.pw_passwd ? pw.pw_passwd : "";
    if (stored == "x")
    {
        struct spwd sp;
        struct spwd *spresult = nullptr;
        if (getspnam_r(user, &sp, buffer.data(), buffer.size(), &spresult) != 0 || !spresult) return false;
        stored = sp.sp_pwdp ? sp.sp_pwdp : "";
    }
    return _crypt.matches(password, stored.c_str(), stored.c_str());
}

Operation *Engine::authenticate(const char *user, const char *password, Handler *handler)
{
    return new ResolvedOperation(handler, user, _loop, check(user, password));
}

} // namespace Norvander::Auth::Users
