#pragma once
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"
#include "result/internal.h"
#include "result/state.h"
#include "storage/fetchhandler.h"

#include <functional>
#include <memory>
#include <string>

namespace Norvander::JSON
{
class Value;
}

namespace Norvander::Mail
{
class Message;
}

namespace Norvander::Responsive
{
class Errors;
class MIME;
} // namespace Norvander::Responsive

namespace Threads
{
class Context;
}

namespace Email
{

class Message;
class Personalized;

/**
 * Loads a message's body on an SMTP worker: from the record ("mime" or "body"),
 * or from the message store by "key"; MIME text is parsed in place and
 * personalised. A responsive document (a JSON object) is personalised with the
 * record's "data" and rendered on the worker's document proxy; its first error
 * fails the message unless the record forces sending, and a worker without that
 * proxy refuses it. The result goes to the message (`Message::assign`)
 * and the outcome to the client, exactly once, on the worker's thread.
 *
 * Made with `new` on the worker's thread and never deleted by anyone else: it
 * deletes itself right after its one report. It does no work in the
 * constructor; loading starts in the next iteration of the worker's loop.
 */
class Loader : public Storage::FetchHandler, public Norvander::Event::TimerHandler
{
public:
    /// What the starter of a loader is told; never deleted by the loader.
    class Client
    {
    public:
        /// The message holds its loaded body now.
        virtual void onSuccess(const Loader *loader) = 0;
        /// Loading failed; `text` may be null.
        virtual void onFailure(const Loader *loader, Result::State state, Result::Internal code, const char *text) = 0;
        /// The body cannot be had now; try again after `seconds`.
        virtual void onReschedule(const Loader *loader, long seconds) = 0;

    protected:
        ~Client() = default;
    };

    /// On the thread of `context`. `client` may be null.
    Loader(Threads::Context *context, const std::shared_ptr<Message> &message, Client *client);
    Loader(const Loader &) = delete;
    Loader &operator=(const Loader &) = delete;

    /// The worker the loader runs on, for the client to hand its own result back.
    Threads::Context *context() const { return _context; }

    /**
     * The client goes away before the outcome (a session that lost its connection):
     * the loader still finishes and assigns the body, but calls nobody. Worker thread.
     */
    void forget() { _client = nullptr; }

    void onFetched(std::string &&data) override;
    void onReschedule(long seconds) override;
    void onError(const char *message) override;
    using Norvander::Event::TimerHandler::onExpired;
    void onExpired() override;

private:
    virtual ~Loader();

    /// Parses and personalises MIME text and reports how that went: the last thing the loader does.
    void load(const std::function<std::unique_ptr<Personalized>()> &parse);
    /// Renders a responsive document; the MIME object's callback reports, possibly before this returns.
    void render(const Norvander::JSON::Value &json);
    void rendered(Norvander::Responsive::MIME *mime, const Norvander::Responsive::Errors &errors);
    /// A refusal in the words of a body that could not be built.
    void refuse(const char *text);
    void report(std::unique_ptr<Norvander::Mail::Message> mime);
    void report(Result::State state, Result::Internal code, const char *text);

    std::shared_ptr<Message> _message;
    Threads::Context *_context;
    Client *_client;
    Norvander::Event::TimerWatcher _timer;
};

} // namespace Email
