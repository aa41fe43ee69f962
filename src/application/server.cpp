#include "application/server.h"

#include "application/application.h"
#include "application/daemon.h"
#include "application/lock.h"
#include "application/startup.h"
#include "application/user.h"
#include "config/file.h"
#include "config/server.h"
#include "foundation/logging/log.h"
#include "global/log.h"

#include <stdexcept>
#include <string>

namespace
{

const char *optional(const std::string &text)
{
    return text.empty() ? nullptr : text.c_str();
}

} // namespace

int server(const Config::File &config, const User *user, Daemon::Parent *parent)
{
    try
    {
        // The lock outlives the application: a second server cannot start while this one still tears down.
        Lock lock(optional(config.server().lock()), optional(config.server().user()));
        // Built with the rights the process started with (ports below 1024, root-owned files); the switch follows.
        Application application(config, user);
        if (user != nullptr) user->change();
        if (parent != nullptr)
            parent->exit(0);
        else
            announce(announcement(config));
        return application.run(true) ? 1 : 0;
    }
    catch (const std::runtime_error &error)
    {
        if (parent == nullptr) throw;
        Norvander::Logging::Proxy(Global::log, Norvander::Logging::critical) << "";
        Norvander::Logging::Proxy(Global::log, Norvander::Logging::critical) << error.what();
        Norvander::Logging::Proxy(Global::log, Norvander::Logging::critical) << "";
        // after a successful start the pipe is closed already and the starting process is gone
        parent->exit(-1);
        return -1;
    }
}
