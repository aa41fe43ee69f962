#include "web/console/context.h"

#include "application/application.h"
#include "auth/context.h"
#include "cluster/connection.h"
#include "config/file.h"
#include "config/web.h"
#include "database/loading/loader.h"
#include "database/snapshot.h"
#include "rabbitmq/connection.h"

namespace Web
{

Context::Context(Norvander::Event::MainLoop *mainloop, Norvander::Event::ChildLoop *webloop, Application *application)
    : _loop(webloop), _instructions(mainloop), _application(application), _config(&application->config()),
      _snapshot(application->loader()->snapshot()), _attempts(application->rabbit()->attempts()),
      _auth(std::make_unique<Norvander::Auth::Context>(webloop, _config->web().auth().c_str()))
{
}

Context::~Context() = default;

const Config::Web &Context::web() const
{
    return _config->web();
}

const char *Context::samesite() const
{
    return _config->web().sameSite().c_str();
}

std::shared_ptr<Instruction> Context::application(std::function<void(Application *)> &&function)
{
    auto instruction = std::make_shared<Instruction>([application = _application, function = std::move(function)]
                                                     { function(application); });
    _instructions.add(instruction);
    return instruction;
}

void Context::onChanged(const Database::UpdateFlag &changed)
{
    application(
        [changed](Application *application)
        {
            // null only while the application is being built or taken apart
            if (Cluster::Connection *cluster = application->cluster()) cluster->publish(changed);
        });
}

} // namespace Web
