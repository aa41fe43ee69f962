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
