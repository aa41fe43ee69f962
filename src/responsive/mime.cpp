/*
 * Turns a document into a mail message whose parts point into the message's own string store. Both
 * constructors hand the work to a MIMECreator, which parses or prepares the page, lets
 * ExtHTMLCreator finish it and collects a generator from the items. The asynchronous constructor
 * may be done before it returns, the synchronous one runs a private loop first. What must wait for
 * the last download happens in destructors: block parts in that of ExtHTMLCreator, then items,
 * subject, text, headers and keys in that of MIMECreator. Errors are gathered on the way and
 * decide at the end whether the message is completed.
 */
#include "responsive/mime.h"

#include "foundation/filter/memory.h"
#include "mime/canonicalization.h"
#include "mime/capabilities.h"
#include "mime/dkimkey.h"
#include "mime/mailbox.h"
#include "responsive/document.h"
#include "responsive/downloader.h"
#include "responsive/element.h"
#include "responsive/implementation.h"
#include "responsive/rawhtml.h"
#include "responsive/resources.h"
#include "responsive/result.h"

#include <stdexcept>

namespace Norvander::Responsive
{

namespace
{

// Recipient data reaches these header values: a line break in them would start a header line of the data's choosing.
std::string oneLine(std::string text)
{
    // Each character is replaced on its own, so the length stays the same: "a\r\nb" becomes "a",
    // two blanks, "b".
    for (char &c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

// Accepts the characters 33 to 126 without the colon, which ends a field name. "X-Id" passes, "X
// Id" and "X:" do not. Bytes above 127 are refused whether char is signed (negative, so below 33)
// or unsigned (above 126).
bool fieldName(const char *name)
{
    if (name == nullptr || *name == '\0') return false;
    for (const char *c = name; *c != '\0'; ++c)
        if (*c < 33 || *c > 126 || *c == ':') return false;
    return true;
}

} // namespace

// Only runtime errors are collected; any other exception leaves the loop and the remaining
// generators are not run.
void prepareAll(const Generators::List &generators, unsigned flags, MIME &mime, Errors &errors)
{
    for (const auto &generator : generators)
    {
        if (!generator->enabled(flags)) continue;
        try
        {
            generator->prepare(mime);
        }
        catch (const std::runtime_error &error)
        {
            errors.append(error);
        }
    }
}

MIME::MIME(Resources *resources, const Document &document, unsigned flags, const Callback &callback)
{
    // Tested before anything is allocated: without a callback nobody would learn that the message
    // is finished.
    if (!callback) throw std::bad_function_call();
    // The callback is captured by copy because the downloads can outlast this constructor and the
    // caller's argument. The creator deletes itself, hence the plain new.
    auto *creator = new MIMECreator(resources, *this, document.implementation(), flags,
                                    [this, callback](const Errors &errors) { callback(this, errors); });
    // may call back and so destroy this object: nothing of it is touched afterwards
    creator->run();
}

MIME::MIME(const Document &document, const Restrictions &restrictions, unsigned flags)
{
    // Declared outside the block because the creator's callback writes to it by reference while
    // the loop runs; it has to outlive the resources.
    Errors errors;
    {
        DefaultResources resources(restrictions);
        auto *creator = new MIMECreator(&resources, *this, document.implementation(), flags,
                                        [&errors](const Errors &collected) { errors = collected; });
        creator->run();
        resources.run();
    }
    if (!errors.empty() && (flags & Flags::ignoreErrors) == 0) throw std::runtime_error(errors[0]);
}

const std::string &MIME::store(std::string text)
{
    // A deque leaves its elements where they are when it grows at the end. A vector would move
    // them, and the characters of a short string, which can lie inside the string object, would
    // move too.
    return _strings.emplace_back(std::move(text));
}

bool MIME::embedOnce(const Mime::ContentID &id, const Resource &resource)
{
    for (const Mime::Object *part : embeddedParts)
    {
        Mime::Value value = part->header.get("Content-ID");
        try
        {
            auto [at, size] = Mime::ContentID::locate(value.data, value.size);
            // The located range is compared by length, as it is a piece of the header value and
            // not a terminated string of its own.
            if (id.id().compare(0, std::string::npos, value.data + at, size) == 0) return false;
        }
        catch (const std::runtime_error &)
        {
            // a part without a readable identifier holds none
        }
    }
    // The message can outlive the resource, so the bytes are copied into the store first and the
    // part points there. A resource without data gives an empty part.
    const std::string &copy =
        store(resource.data() != nullptr ? std::string(resource.data(), resource.size()) : std::string());
    embed(id, resource.name(), copy.data(), copy.size(), resource.type());
    return true;
}

void MIME::page(const Html::Dom::Document &page, unsigned flags)
{
    const std::string &text = store(page.html((flags & Flags::formatted) != 0));
    html(text.data(), text.size(), false);
}

void MIME::texts(const DocumentImplementation &document, unsigned flags)
{
    bool quiet = (flags & Flags::ignoreErrors) != 0;
    const DocumentImplementation::ReadOnly &readOnly = *document.readOnly();
    const Tessarin::Data *data = document.data().get();
    // The subject is set before the text is processed, so an error in the text leaves a message
    // that already has its Subject.
    std::string subject = oneLine(readOnly.subject().process(data, quiet));
    tree->header.set("Subject", subject.c_str());
    subjectText = subject;
    signState = Changed;
    const std::string &text = store(readOnly.text().process(data, quiet));
    this->text(text.data(), text.size(), false);
}

void MIME::fields(const DocumentImplementation &document, unsigned flags)
{
    bool quiet = (flags & Flags::ignoreErrors) != 0;
    const DocumentImplementation::ReadOnly &readOnly = *document.readOnly();
    const Tessarin::Data *data = document.data().get();
    const JSON::Value &headers = readOnly.headers();
    if (headers.type() == fjson_type_object)
    {
        std::vector<std::pair<std::string, std::string>> lines;
        headers.members(
            [&](const char *name, const JSON::Value &value)
            {
                if (value.type() == fjson_type_null || !fieldName(name)) return;
                // Custom headers are processed with true whatever the flags say, unlike the
                // addresses below, which follow ignoreErrors.
                std::string text = Template(readOnly.version().syntax(), valueText(value)).process(data, true);
                lines.emplace_back(name, oneLine(std::move(text)));
            });
        for (const auto &[name, value] : lines)
        {
            tree->header.append(name.c_str(), value.c_str());
            signState = Changed;
        }
    }
    // The four addresses are worked out before the first is appended: an error in Bcc means that
    // To and Cc are not written either.
    std::pair<const char *, std::string> addresses[] = {
        {"To", oneLine(readOnly.to().mailbox(data, quiet))},
        {"Cc", oneLine(readOnly.cc().mailbox(data, quiet))},
        {"Bcc", oneLine(readOnly.bcc().mailbox(data, quiet))},
        {"Reply-To", oneLine(readOnly.replyTo().mailbox(data, quiet))},
    };
    for (const auto &[name, text] : addresses)
    {
        if (text.empty()) continue;
        tree->header.append(name, text.c_str());
        signState = Changed;
    }
    std::string from = oneLine(readOnly.from().mailbox(data, quiet));
    if (!from.empty())
    {
        try
        {
            // Parsed before the header is touched, so From and fromMailbox are set together or not
            // at all.
            auto mailbox = std::make_unique<Mime::Mailbox>(from.data(), from.size(), false);
            tree->header.set("From", from.c_str());
            fromMailbox = std::move(mailbox);
            signState = Changed;
        }
        catch (...)
        {
            // a sender that is no mailbox: the message goes without From, which is no error of the document
        }
    }
    for (const auto &entry : readOnly.dkimKeys().list())
    {
        if (!entry.key())
        {
            if (quiet) continue;
            throw std::runtime_error("Wrong DKIM key");
        }
        // The document is const and shared with others, so the message receives a copy of the key
        // that it can take over.
        Mime::DkimKey copy(*entry.key());
        addDkimKey(Mail::ExtDkimKey(std::move(copy), entry.names(), entry.expire(), entry.priority(), false,
                                    Mime::Canonicalization(false, true)));
    }
}

std::string serialise(Mail::Message &message)
{
    Filter::Memory memory;
    message.object()->encode(Mime::Capabilities::standard(), &memory, true);
    memory.collapse();
    return memory.size() == 0 ? std::string() : std::string(memory.data(), memory.size());
}

MIMECreator::MIMECreator(Resources *resources, MIME &mime,
                         const std::shared_ptr<const DocumentImplementation> &document, unsigned flags,
                         const std::function<void(const Errors &)> &callback)
    : WrappedResources(callback, resources), _mime(&mime), _page(emptyPage()), _document(document), _flags(flags)
{
    // The page builder gets the inner resources and not this object, so its downloads are not
    // counted here. This hold stands for the page until htmlready() releases it.
    hold();
    auto *html = new ExtHTMLCreator([this](const Errors &errors) { htmlready(errors); }, resources, &_page, document,
                                    flags, &mime);
    if (document->readOnly()->responsive())
        document->traverse([html](const Element &element) { html->prepare(element); });
    else
    {
        try
        {
            std::string text = document->rawHtml() ? document->rawHtml()->html()
                                                   : document->readOnly()->content().process(
                                                         document->data().get(), (flags & Flags::ignoreErrors) != 0);
            // Assigned in place, since the page builder already holds the address of _page.
            _page = Html::Dom::Document(text.data(), text.size(), "utf-8", true);
        }
        catch (const std::runtime_error &error)
        {
            // Recorded with the page builder, so it comes back through htmlready() with the other
            // page errors.
            html->append(error);
        }
    }
    // A web version goes without attachments but keeps its embedded items.
    start((flags & Flags::webVersion) == 0);
    html->run();
}

void MIMECreator::start(bool attachments)
{
    // Generic, so one body serves both item types; the std::function wrappers below choose the
    // overload of traverse(). Passing this object as the resources makes the items' downloads
    // count, and an item may return no generator.
    auto prepare = [this](const auto &item)
    {
        try
        {
            if (auto generator = item.prepare(this, _flags)) _generators.append(std::move(generator));
        }
        catch (const std::runtime_error &error)
        {
            _errors.append(error);
        }
    };
    _document->traverse(std::function<void(const EmbeddedItem &)>(prepare));
    if (attachments) _document->traverse(std::function<void(const Attachment &)>(prepare));
}

void MIMECreator::htmlready(const Errors &errors)
{
    try
    {
        // An empty page adds no HTML part. An error in writing the page is recorded ahead of the
        // builder's own errors.
        if (!_page.empty()) _mime->page(_page, _flags);
    }
    catch (const std::runtime_error &error)
    {
        _errors.append(error);
    }
    for (const auto &text : errors.texts())
        _errors.append(text);
    // Gives back the hold of the constructor and may delete this object, so it has to stay the
    // last statement.
    release();
}

void MIMECreator::finalize()
{
    if (!_errors.empty() && (_flags & Flags::ignoreErrors) == 0) return;
    // Errors found from here on no longer stop the work: after a failing generator the subject and
    // headers still follow. A failing subject or text, however, skips fields(), as both calls
    // share one try block.
    prepareAll(_generators.list(), _flags, *_mime, _errors);
    try
    {
        _mime->texts(*_document, _flags);
        _mime->fields(*_document, _flags);
    }
    catch (const std::runtime_error &error)
    {
        _errors.append(error);
    }
}

MIMECreator::~MIMECreator()
{
    // The destructor body runs while the members and the base are still whole, so the page, the
    // document and the error list can be used.
    finalize();
}

ExtHTMLCreator::~ExtHTMLCreator()
{
    // Unlike finalize(), this does not look at the errors collected so far: enabled block
    // generators run in any case.
    prepareAll(_generators.list(), _flags, *_mime, _errors);
}

} // namespace Norvander::Responsive
