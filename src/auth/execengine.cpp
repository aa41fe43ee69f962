#include "auth/execengine.h"

#include "auth/execoperation.h"
#include "auth/resolvedoperation.h"
#include "foundation/event/childloop.h"
#include "foundation/event/loop.h"

namespace Norvander::Auth::Exec
{

template <typename LoopType>
Auth::Operation *Engine<LoopType>::authenticate(const char *user, const char *password, Handler *handler)
{
    if (user[0] == '-') return new ResolvedOperation(handler, user, _loop, false);
    return new Operation<LoopType>(_loop, _program, user, password, handler, _timeout);
}

template class Engine<Event::MainLoop>;
template class Engine<Event::ChildLoop>;

} // namespace Norvander::Auth::Exec
