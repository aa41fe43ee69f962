/*
 * Each Loop owns one libev loop: the constructors obtain it, the destructor destroys it, and now()
 * reads its cached time until a fixed one replaces it.
 */
#include "foundation/event/loop.h"

#include <ev.h>
#include <stdexcept>

namespace Norvander::Event
{

Loop::~Loop()
{
    if (_loop) ev_loop_destroy(_loop);
}

double Loop::now() const
{
    return _fixed ? _time : ev_now(_loop);
}

MainLoop::MainLoop() : Loop(ev_default_loop(0)) {}

MainLoop *MainLoop::instance()
{
    static MainLoop *const instance = new MainLoop();
    return instance;
}

static struct ev_loop *newLoop(unsigned int flags)
{
    // Throwing here happens before the Loop base is constructed, so no destructor runs for a null
    // loop.
    struct ev_loop *loop = ev_loop_new(flags);
    if (!loop) throw std::runtime_error("Cannot create event loop");
    return loop;
}

ThreadLoop::ThreadLoop(unsigned int flags) : Loop(newLoop(flags)) {}

} // namespace Norvander::Event
