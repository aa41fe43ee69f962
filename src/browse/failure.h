#pragma once
#include "browse/handler.h"
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"

#include <string>

namespace Norvander::Browse
{

/// A failure reported from the next idle moment, never from inside the call that found it.
class Failure : public Event::IdleHandler, public Operation
{
public:
    Failure(Event::Loop *loop, const char *message, Browse::Handler *handler)
        : _watcher(loop, this), _message(message), _handler(handler)
    {
    }
    ~Failure() override = default;

    void abort() override;

private:
    void onIdle() override;

    Event::IdleWatcher _watcher;
    std::string _message;
    Browse::Handler *_handler;
};

} // namespace Norvander::Browse
