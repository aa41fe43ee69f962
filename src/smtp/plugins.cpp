/*
 * Puts each event of an SMTP session to the loaded plugins and runs the session's continuation
 * once none of them holds it back. The event methods pack their arguments into a hook for run,
 * which clears the response, wraps the continuation and has execute store both and ask the
 * plugins. A held hook stays stored until onFinished, onProceed or onRetry leads to report. The
 * count in _pending links these paths and decides when the owner hears onBusy and onReady. A hook
 * or continuation may destroy the object, so monitors guard the member accesses that follow.
 */
#include "smtp/plugins.h"

#include "foundation/event/monitor.h"
#include "plugin/contexts.h"
#include "plugin/wrappedjson.h"
#include "plugin/wrappedmime.h"

#include <utility>

namespace Smtp
{

namespace
{

/// The list of a worker without plugins.
const Plugin::List &none()
{
    // Static because _list keeps its address for the whole life of a session.
    static const Plugin::List empty{std::string()};
    return empty;
}

} // namespace

Plugins::Plugins(Threads::Plugins *contexts, Connection *owner)
    : _list(contexts != nullptr ? &contexts->list() : &none()),
      _contexts(contexts != nullptr ? contexts->contexts() : nullptr), _owner(owner)
{
    // Hooks receive pointers into this vector, so it must not grow after the constructor. Position
    // matters too: ask uses one index for plugin, context and connection.
    _connections.reserve(_list->size());
    for (size_t index = 0; index < _list->size(); ++index)
        _connections.emplace_back(owner, index, static_cast<KS_Connection::Owner *>(this));
}

Plugins::~Plugins() = default;

// Traced from _pending 0: a held hook raises it to 1, onBusy is called and the result is true. A
// hook that ended inside execute went to -1 in the wrapper and comes back to 0 here, so there is
// no onBusy and the result is false.
bool Plugins::run(Plugin::List::Counter counter, Hook hook, Continuation continuation)
{
    // Cleared even when no plugin has the hook, so that text from an earlier hook is not taken for
    // an answer to this one.
    _response.count = 0;
    _response.line.clear();
    _response.total = 0;
    if (_list->count(counter) == 0)
    {
        continuation();
        return false;
    }
    Norvander::Event::Monitor monitor(this);
    const bool held = execute(std::move(hook), wrap(std::move(continuation)));
    // The session may have gone during the hook; only the local result may be used then.
    if (!monitor.valid()) return held;
    // a hook that ended inside execute left the count at -1
    if (++_pending == 1) _owner->onBusy(this);
    return _pending > 0;
}

bool Plugins::execute(Hook hook, Continuation continuation)
{
    if (_list->size() == 0)
    {
        continuation();
        return false;
    }
    // Both are stored before the first plugin is asked, because one that ends the hook inside its
    // own call needs the continuation in place.
    _hook = std::move(hook);
    _continuation = std::move(continuation);
    if (ask(0)) return true;
    report();
    return false;
}

bool Plugins::ask(size_t first)
{
    // a plugin may end the hook from inside its own call: the stored hook must outlive the call
    Hook hook = _hook;
    for (size_t index = first; index < _list->size(); ++index)
        if (hook((*_list)[index], &_contexts[index], &_connections[index])) return true;
    // False means that no plugin from first on holds the hook, also when first is already past the
    // end; the caller then reports.
    return false;
}

void Plugins::report()
{
    // Moved to a local first: the continuation may start the next hook, which overwrites both
    // members, or destroy this object. The explicit null is needed, as a moved-from std::function
    // has no specified state and the end handlers test it.
    Continuation continuation = std::move(_continuation);
    _continuation = nullptr;
    _hook = nullptr;
    if (continuation) continuation();
}

Plugins::Continuation Plugins::wrap(Continuation continuation)
{
    return [this, continuation = std::move(continuation)]
    {
        // Lowered before the continuation runs, so pending() is already false inside it. After a
        // hook that ended at once the count is -1 here, which keeps onReady from being called
        // without an onBusy.
        --_pending;
        Norvander::Event::Monitor monitor(this);
        continuation();
        if (monitor.valid() && _pending == 0) _owner->onReady(this);
    };
}

void Plugins::onFinished(size_t index)
{
    (void)index;
    // Report empties the continuation, so ending the same hook a second time does nothing.
    if (!_continuation) return;
    report();
}

void Plugins::onProceed(size_t index)
{
    if (!_continuation) return;
    Norvander::Event::Monitor monitor(this);
    // With three plugins, a continue from index 0 asks 1 and 2, and one from index 2 asks nobody
    // and reports at once.
    if (ask(index + 1) || !monitor.valid()) return;
    report();
}

void Plugins::onRetry(size_t index)
{
    (void)index;
    if (!_continuation) return;
    Norvander::Event::Monitor monitor(this);
    // Starts over from the first plugin, so those that had already let the hook pass are asked
    // again.
    if (ask(0) || !monitor.valid()) return;
    report();
}

bool Plugins::onIncomingConnection(Continuation continuation)
{
    // A plugin without this entry point yields false, which ask treats as not holding, and the
    // next one is asked.
    return run(
        Plugin::List::inConnect,
        [](const Plugin::Object &plugin, KS_Context *context, KS_Connection *connection)
        { return plugin.inConnect.valid() && plugin.inConnect(context, connection); },
        std::move(continuation));
}

bool Plugins::onIncomingSecured(Continuation continuation)
{
    return run(
        Plugin::List::inSecure,
        [](const Plugin::Object &plugin, KS_Context *context, KS_Connection *connection)
        { return plugin.inSecure.valid() && plugin.inSecure(context, connection); },
        std::move(continuation));
}

bool Plugins::onIncomingAuthentication(const char *user, size_t userSize, const char *password, size_t passwordSize,
                                       Continuation continuation)
{
    if (_list->count(Plugin::List::inAuthenticate) > 1)
    {
        // a later plugin may be asked after an earlier one held the hook: the texts must outlive the session's
        auto texts = std::make_shared<std::pair<std::string, std::string>>(std::string(user, userSize),
                                                                           std::string(password, passwordSize));
        // The stored hook and the copy made in ask share one pair of texts, which is freed with
        // the last of them.
        return run(
            Plugin::List::inAuthenticate,
            [texts](const Plugin::Object &plugin, KS_Context *context, KS_Connection *connection)
            {
                return plugin.inAuthenticate.valid() &&
                       plugin.inAuthenticate(context, connection, texts->first.c_str(), texts->first.size(),
                                             texts->second.c_str(), texts->second.size());
            },
            std::move(continuation));
    }
    // With a single plugin the caller's pointers are used without a copy; a retry reads them
    // again.
    return run(
        Plugin::List::inAuthenticate,
        [user, userSize, password, passwordSize](const Plugin::Object &plugin, KS_Context *context,
                                                 KS_Connection *connection)
        {
            return plugin.inAuthenticate.valid() &&
                   plugin.inAuthenticate(context, connection, user, userSize, password, passwordSize);
        },
        std::move(continuation));
}

bool Plugins::onIncomingMailFrom(KS_Address *sender, Continuation continuation)
{
    // Only the pointer is captured, so the address must live until the hook is over, including
    // later plugins and retries.
    return run(
        Plugin::List::inMailFrom,
        [sender](const Plugin::Object &plugin, KS_Context *context, KS_Connection *connection)
        { return plugin.inMailFrom.valid() && plugin.inMailFrom(context, connection, sender); },
        std::move(continuation));
}

bool Plugins::onIncomingRecipient(KS_Address *recipient, Continuation continuation)
{
    return run(
        Plugin::List::inRcptTo,
        [recipient](const Plugin::Object &plugin, KS_Context *context, KS_Connection *connection)
        { return plugin.inRcptTo.valid() && plugin.inRcptTo(context, connection, recipient); },
        std::move(continuation));
}

bool Plugins::onIncomingData(const char *data, size_t size, Continuation continuation)
{
    // The text is not copied: a plugin asked after a hold reads the same memory, which must not
    // change or move meanwhile.
    return run(
        Plugin::List::inData,
        [data, size](const Plugin::Object &plugin, KS_Context *context, KS_Connection *connection)
        { return plugin.inData.valid() && plugin.inData(context, connection, data, size); },
        std::move(continuation));
}

bool Plugins::onIncomingMessage(Norvander::JSON::Value &record, KS_Address *recipient, Continuation continuation)
{
    // The empty hook is never called, since run returns early on the same zero count; this saves
    // making the handle.
    if (_list->count(Plugin::List::inMessage) == 0)
        return run(Plugin::List::inMessage, nullptr, std::move(continuation));
    auto message = std::make_shared<Plugin::WrappedJson>(record, recipient);
    return run(
        Plugin::List::inMessage,
        [message](const Plugin::Object &plugin, KS_Context *context, KS_Connection *connection)
        { return plugin.inMessage.valid() && plugin.inMessage(context, connection, message.get()); },
        std::move(continuation));
}

bool Plugins::onIncomingClose(Continuation continuation)
{
    return run(
        Plugin::List::inClose,
        [](const Plugin::Object &plugin, KS_Context *context, KS_Connection *connection)
        { return plugin.inClose.valid() && plugin.inClose(context, connection); },
        std::move(continuation));
}

bool Plugins::onOutData(KS_Message *message, Continuation continuation)
{
    // As with the incoming addresses, the caller keeps the message alive until the continuation
    // runs.
    return run(
        Plugin::List::outData,
        [message](const Plugin::Object &plugin, KS_Context *context, KS_Connection *connection)
        { return plugin.outData.valid() && plugin.outData(context, connection, message); },
        std::move(continuation));
}

bool Plugins::onOutSent(const Norvander::Mime::Capabilities &capabilities, const Email::Deliverable &deliverable,
                        const Norvander::Mail::Message *sent, Continuation continuation)
{
    if (_list->count(Plugin::List::outSent) == 0) return run(Plugin::List::outSent, nullptr, std::move(continuation));
    // shared with the stored hook, so the handle lives until the hook is over
    auto message = std::make_shared<Plugin::WrappedMime>(capabilities, deliverable, sent);
    return run(
        Plugin::List::outSent,
        [message](const Plugin::Object &plugin, KS_Context *context, KS_Connection *connection)
        { return plugin.outSent.valid() && plugin.outSent(context, connection, message.get()); },
        std::move(continuation));
}

} // namespace Smtp
