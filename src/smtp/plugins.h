#pragma once
/*
 * The plugin hooks of one SMTP connection, incoming or outgoing: one hook at a
 * time over every plugin in load order. A plugin that returns true holds the
 * hook until it ends it with KS_complete, KS_continue or KS_retry; meanwhile
 * the session reads nothing. When the chain is over the session's continuation
 * runs. Every hook operation returns false when the continuation has already
 * run, true when it runs later. Worker thread of the session only.
 */
#include "foundation/event/watchable.h"
#include "plugin/context.h"
#include "plugin/list.h"
#include "smtp/connection.h"
#include "smtp/response.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class KS_Address;
class KS_Message;

namespace Norvander::JSON
{
class Value;
}

namespace Norvander::Mime
{
class Capabilities;
}

namespace Norvander::Mail
{
class Message;
}

namespace Email
{
class Deliverable;
}

namespace Threads
{
class Plugins;
}

namespace Smtp
{

class Plugins : public Norvander::Event::Watchable, private KS_Connection::Owner
{
public:
    using Continuation = std::function<void()>;
    /// One plugin's entry point for the current hook with its arguments; false when the plugin has none.
    using Hook = std::function<bool(const Plugin::Object &plugin, KS_Context *context, KS_Connection *connection)>;

    /// `contexts`: the worker's plugin contexts, null for a worker without plugins.
    Plugins(Threads::Plugins *contexts, Connection *owner);
    Plugins(const Plugins &) = delete;
    Plugins &operator=(const Plugins &) = delete;
    ~Plugins() override;

    bool onIncomingConnection(Continuation continuation);
    bool onIncomingSecured(Continuation continuation);
    /// Both texts must also be NUL-terminated, and stay valid until the continuation ran.
    bool onIncomingAuthentication(const char *user, size_t userSize, const char *password, size_t passwordSize,
                                  Continuation continuation);
    bool onIncomingMailFrom(KS_Address *sender, Continuation continuation);
    bool onIncomingRecipient(KS_Address *recipient, Continuation continuation);
    bool onIncomingData(const char *data, size_t size, Continuation continuation);
    /// The plugins get a message handle over the record, whose changes are the record's.
    bool onIncomingMessage(Norvander::JSON::Value &record, KS_Address *recipient, Continuation continuation);
    bool onIncomingClose(Continuation continuation);
    bool onOutData(KS_Message *message, Continuation continuation);
    /// A handle over the sent message is made only when a plugin has the hook.
    bool onOutSent(const Norvander::Mime::Capabilities &capabilities, const Email::Deliverable &deliverable,
                   const Norvander::Mail::Message *message, Continuation continuation);

    /// What plugins wrote to the peer during the current hook.
    Response &response() { return _response; }
    const Response &response() const { return _response; }
    /// Whether a hook is pending with a plugin.
    bool pending() const { return _pending > 0; }

private:
    bool run(Plugin::List::Counter counter, Hook hook, Continuation continuation);
    bool execute(Hook hook, Continuation continuation);
    void report();
    Continuation wrap(Continuation continuation);
    /// Asks the plugins from `first` on with the stored hook; true when one holds it.
    bool ask(size_t first);

    void onFinished(size_t index) override;
    void onProceed(size_t index) override;
    void onRetry(size_t index) override;

    const Plugin::List *_list;
    KS_Context *_contexts;
    Connection *_owner;
    std::vector<KS_Connection> _connections;
    Hook _hook;
    Continuation _continuation;
    int _pending = 0;
    Response _response;
};

} // namespace Smtp
