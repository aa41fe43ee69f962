/*
 * Ties the web console to the rest of the process. Construction gathers the pointers and the first
 * settings snapshot that handlers use, application() wraps a function into an Instruction and
 * queues it for the main loop, and onChanged() uses that same queue to publish changed settings
 * groups. Destruction cancels the logins still pending.
 */
#include "web/console/context.h"

#include "application/application.h"
#include "auth/context.h"
#include "cluster/connection.h"
#include "config/file.h"
#include "config/web.h"
#include "database/loader.h"
#include "database/snapshot.h"
#include "rabbitmq/connection.h"
#include "web/console/loginhandler.h"

namespace Web
{

// The snapshot is filled from the loader here, so snapshot() has a value before the first install.
// The application's loader and attempt log must exist by now.
Context::Context(Norvander::Event::MainLoop *mainloop, Norvander::Event::ChildLoop *webloop, Application *application,
                 const Config::Web &web, Sessions *sessions)
    : _loop(webloop), _instructions(mainloop), _application(application), _config(&application->config()), _web(&web),
      _snapshot(application->loader()->snapshot()), _attempts(application->rabbit()->attempts()), _sessions(sessions),
      _auth(std::make_unique<Norvander::Auth::Context>(webloop, web.auth().c_str()))
{
}

Context::~Context()
{
    // The destructor body runs before any member is destroyed, so the engine and the set are both
    // still there.
    LoginHandler::cancel(_logins);
}

const char *Context::samesite() const
{
    return _web->sameSite().c_str();
}

std::shared_ptr<Instruction> Context::application(std::function<void(Application *)> &&function)
{
    // Captures the application pointer by value and not `this`, so the task itself never reaches
    // into the context.
    auto instruction = std::make_shared<Instruction>([application = _application, function = std::move(function)]
                                                     { function(application); });
    _instructions.add(instruction);
    return instruction;
}

void Context::onChanged(const Database::UpdateFlag &changed)
{
    // `changed` is captured by value because the task runs later, on another thread. The returned
    // instruction is dropped: the worker does not wait for the publishing.
    application(
        [changed](Application *application)
        {
            // null only while the application is being built or taken apart
            if (Cluster::Connection *cluster = application->cluster()) cluster->publish(changed);
        });
}

} // namespace Web
