/*
 * Loads a message body in steps driven by the event loop: a timer expiry picks the source, and a
 * storage callback continues when the body has to be fetched. Both paths sort the content into
 * MIME text, which goes to load, or a JSON object, which goes to render. Success ends in one
 * report overload, failure in the other, and a reschedule in its own callback. Each of these ends
 * deletes the loader, so no member may be touched after calling them.
 */
#include "email/loader.h"

#include "email/message.h"
#include "email/personalized.h"
#include "foundation/json/value.h"
#include "responsive/document.h"
#include "responsive/mime.h"
#include "storage/client.h"
#include "threads/context.h"

#include <cctype>

namespace Email
{

namespace
{

/// Only an object is a responsive document; MIME text never starts with a brace.
Norvander::JSON::Value document(const std::string &data)
{
    for (char c : data)
    {
        // Leading whitespace does not decide the kind: "\n {}" is still tried as JSON, while empty
        // or blank data leaves the loop and yields the null value below.
        if (isspace(static_cast<unsigned char>(c))) continue;
        if (c != '{') break;
        Norvander::JSON::Value parsed = Norvander::JSON::parse(data.data(), data.size());
        // A brace alone is not enough: when the parsed value is no object, the caller gets null
        // and treats the same bytes as MIME text.
        if (parsed.type() == fjson_type_object) return parsed;
        break;
    }
    return Norvander::JSON::Value();
}

} // namespace

Loader::Loader(Threads::Context *context, const std::shared_ptr<Message> &message, Client *client)
    : _message(message), _context(context), _client(client),
      _timer(context->loop(), 0.0, 0.0, static_cast<Norvander::Event::TimerHandler *>(this))
{
}

Loader::~Loader() = default;

void Loader::onExpired()
{
    // Stopped before anything else, because the calls below may delete this loader and its timer
    // with it.
    _timer.stop();
    const Norvander::JSON::Value &content = _message->content();
    if (content.type() == fjson_type_object) return render(content);
    if (content.type() == fjson_type_string)
    {
        // the text stays in the message's record, which outlives the parsed message it owns
        const char *text = content.c_str();
        const size_t size = content.size();
        return load([text, size] { return std::make_unique<Personalized>(text, size); });
    }
    // a number, a flag or an array is no message: as text it would go out as an empty one
    if (content.type() != fjson_type_null)
        return report(Result::State::Personalize, Result::Internal::InvalidMime, nullptr);
    const Norvander::JSON::Value record = _message->record.value();
    if (!record.contains("key")) return report(Result::State::Personalize, Result::Internal::MissingBodyJson, nullptr);
    // A true result from fetch means the outcome arrives later through onFetched, onReschedule or
    // onError, so the loader must stay alive; on false it reports here and is gone.
    Storage::Client *storage = _context->storage();
    // JSON null is no key: the store says so on its next pass
    if (storage == nullptr || !storage->fetch(record["key"].c_str(), this))
        report(Result::State::Storage, Result::Internal::MissingBodyStorage, "No connection to message body storage");
}

void Loader::onFetched(std::string &&data)
{
    Norvander::JSON::Value json = document(data);
    if (json.type() == fjson_type_object) return render(json);
    // Capturing data by reference is sound because load runs the function before it returns.
    load([&data] { return std::make_unique<Personalized>(std::move(data)); });
}

// Assigns nothing to the message; without a client the loader just ends.
void Loader::onReschedule(long seconds)
{
    if (_client != nullptr) _client->onReschedule(this, seconds);
    delete this;
}

void Loader::onError(const char *message)
{
    report(Result::State::Storage, Result::Internal::MissingBodyStorage, message);
}

void Loader::load(const std::function<std::unique_ptr<Personalized>()> &parse)
{
    // Declared outside the try so that the success report runs after it: an exception thrown while
    // reporting is not caught here and turned into a second report on a deleted loader.
    std::unique_ptr<Norvander::Mail::Message> mime;
    try
    {
        std::unique_ptr<Personalized> made = parse();
        made->initialize(_message);
        mime = std::move(made);
    }
    catch (const std::exception &error)
    {
        return report(Result::State::Personalize, Result::Internal::PersonalizationError, error.what());
    }
    report(std::move(mime));
}

void Loader::render(const Norvander::JSON::Value &json)
{
    Norvander::Responsive::Resources *resources = _context->resources();
    if (resources == nullptr) return refuse("responsive documents are not available");
    std::unique_ptr<Norvander::Responsive::Document> personal;
    try
    {
        auto parsed = std::make_unique<Norvander::Responsive::Document>(json);
        Norvander::JSON::Value data = _message->record.value()["data"];
        // Data of another type, such as an array or a string, is ignored and the document is
        // rendered unpersonalised.
        if (data.type() == fjson_type_object)
            personal = std::make_unique<Norvander::Responsive::Document>(*parsed->personalize(data));
        else
            personal = std::move(parsed);
    }
    catch (const std::exception &error)
    {
        return refuse(error.what());
    }
    // the rendering holds the document; the callback may run (and free this loader) before the constructor returns
    new Norvander::Responsive::MIME(resources, *personal, 0,
                                    [this](Norvander::Responsive::MIME *mime,
                                           const Norvander::Responsive::Errors &errors) { rendered(mime, errors); });
}

void Loader::rendered(Norvander::Responsive::MIME *mime, const Norvander::Responsive::Errors &errors)
{
    // Takes ownership of the object that render created with new and kept no pointer to.
    std::unique_ptr<Norvander::Mail::Message> message(mime);
    // With force set, the errors are dropped and the rendering is reported as a success.
    if (!errors.empty() && !_message->force()) return refuse(errors[0].c_str());
    report(std::move(message));
}

void Loader::refuse(const char *text)
{
    report(Result::State::Personalize, Result::Internal::PersonalizationError, text);
}

void Loader::report(std::unique_ptr<Norvander::Mail::Message> mime)
{
    // Assigned before the client is told, so onSuccess finds the body in place; a message that
    // already holds a parsed body keeps it.
    _message->assign(std::move(mime));
    if (_client != nullptr) _client->onSuccess(this);
    delete this;
}

void Loader::report(Result::State state, Result::Internal code, const char *text)
{
    if (_client != nullptr) _client->onFailure(this, state, code, text);
    delete this;
}

} // namespace Email
