#pragma once
/*
 * A document's MIME message: the page as the HTML part, the text version, the
 * attachments and embedded items, the document's headers, the addresses and the
 * DKIM keys (which sign when the message is serialised through object()).
 *
 * `MIME` made with resources works asynchronously on the thread that runs them
 * (an SMTP worker's document proxy on the delivery path) and calls back exactly
 * once, before the constructor returns when nothing is downloaded; the callback
 * owns the object from then on and may destroy it. The synchronous constructor
 * downloads on a private loop and throws the first error unless 0x08 is set.
 *
 * Part bodies point into the object's string store, never copied, so the object
 * must outlive every use of its message.
 *
 * A document's MIME message and its copies, on the thread that runs its resources: `Attachment` (`RawAttachment`
 * over the decoded base64 "data", `OnlineAttachment` downloaded through `Resources::raw`; a raw item without a
 * string "type" lets `attach` detect the type) and `EmbeddedItem` (the same with a fixed "id" made a
 * `Mime::ContentID`), their generators and the lists `Attachments` and `Embedded` (`ItemList`: personalised copies
 * hold the copy's data pointer); `MIME` (a `Mail::Message` whose bodies point into its own string store, a
 * `std::deque`), asynchronous (the callback owns the object, possibly before the constructor returns) or
 * synchronous on `DefaultResources`; `MIMECreator` (a self-deleting `WrappedResources` that counts the page and the
 * items' downloads, then runs the item generators, Subject, text part, custom headers, To, Cc, Bcc, Reply-To, From
 * and the DKIM keys; CR and LF of recipient data become blanks there and "headers" names that are no field names
 * are skipped) with `ExtHTMLCreator`; `Result::mime`/`mimeString`; the copies of `DocumentImplementation`
 * (personalised: data copied or moved, every template compiled, links rewritten; modified: blocks, raw HTML and
 * tracking pixel; expanded through `CountedResources`, the synchronous form throwing the first recorded error or
 * "Expansion did not complete") and the entry points `html`, `mime`, `mimeString` in both forms (the synchronous
 * ones throw the first error unless 0x08), `serialise`.
 *
 * It links: mail, mime, css, html, tessarin.
 */
#include "mail/message.h"
#include "responsive/countedresources.h"
#include "responsive/errors.h"
#include "responsive/generator.h"
#include "responsive/htmlcreator.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace Norvander::Responsive
{

class Document;
class DocumentImplementation;
class Resource;
class Restrictions;

class MIME : public Mail::Message
{
public:
    using Callback = std::function<void(MIME *mime, const Errors &errors)>;

    /// A new message with an empty store, filled by its maker.
    MIME() = default;
    MIME(Resources *resources, const Document &document, unsigned flags, const Callback &callback);
    MIME(const Document &document, const Restrictions &restrictions, unsigned flags);
    ~MIME() override = default;

    /// Keeps the text as long as the message; the reference stays valid.
    const std::string &store(std::string text);

    /// Embeds a copy of the file under the identifier, unless a part of the message already has that Content-ID
    /// (two pictures of one source share one part); false then.
    bool embedOnce(const Mime::ContentID &id, const Resource &resource);

    /// Serialises the page (formatted with 0x01) into the store and makes it the HTML part.
    void page(const Html::Dom::Document &page, unsigned flags);
    /// The Subject and the text part; throws the first error.
    void texts(const DocumentImplementation &document, unsigned flags);
    /// The custom headers, the addresses and the DKIM keys, in this order; throws the first error, after which
    /// nothing more is done.
    void fields(const DocumentImplementation &document, unsigned flags);

private:
    // a deque: the parts point into the strings, which must never move
    std::deque<std::string> _strings;
};

/// `prepare(mime)` of every enabled generator, in order; a runtime error joins `errors` and the next follows.
void prepareAll(const Generators::List &generators, unsigned flags, MIME &mime, Errors &errors);

/// The message as text, as object() gives it (signed with its keys), under the plain capabilities.
std::string serialise(Mail::Message &message);

/// Drives one asynchronous rendering of a `MIME`; deletes itself when the last answer is in.
class MIMECreator : public WrappedResources
{
public:
    MIMECreator(Resources *resources, MIME &mime, const std::shared_ptr<const DocumentImplementation> &document,
                unsigned flags, const std::function<void(const Errors &)> &callback);

    /// Asks every embedded item and, with `attachments`, every attachment for its generator.
    void start(bool attachments);
    void htmlready(const Errors &errors);
    /// The generators, then the headers, unless errors were collected and the flags do not ignore them.
    void finalize();

protected:
    ~MIMECreator() override;

private:
    MIME *_mime;
    Html::Dom::Document _page;
    std::shared_ptr<const DocumentImplementation> _document;
    unsigned _flags;
    Generators _generators;
};

/// The page builder of the `MIME` path, which lets the block generators add their parts to the message first.
class ExtHTMLCreator : public HTMLCreator
{
public:
    ExtHTMLCreator(Final final, Resources *inner, Html::Dom::Document *page,
                   std::shared_ptr<const DocumentImplementation> document, unsigned flags, MIME *mime)
        : HTMLCreator(std::move(final), inner, page, std::move(document), flags), _mime(mime)
    {
    }

protected:
    ~ExtHTMLCreator() override;

private:
    MIME *_mime;
};

} // namespace Norvander::Responsive
