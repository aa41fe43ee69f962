#pragma once
#include "plugin/context.h"

namespace Smtp
{

class Plugins;

/**
 * An SMTP session as its plugin dispatcher sees it: besides what plugins may do
 * with the connection, it is told when a hook becomes pending (it stops reading
 * its peer) and when it is over (it reads again).
 */
class Connection : public Plugin::SmtpConnection
{
public:
    virtual void onBusy(const Plugins *plugins) = 0;
    virtual void onReady(const Plugins *plugins) = 0;

protected:
    ~Connection() = default;
};

} // namespace Smtp
