#pragma once
/*
 * Responsive documents: one JSON document of rows and blocks, subject, sender
 * and recipient addresses, extra headers, text version, DKIM keys, tracking
 * pixel and link rewriting rules, parsed once into an immutable document whose
 * texts are templates personalised per recipient.
 *
 * A `Document` is a small handle over a shared `DocumentImplementation`; every
 * operation that changes something gives a new document, and derived documents
 * share what they do not change. Documents and everything derived from them are
 * used by one thread at a time (the templates compile lazily into caches they
 * share), unless `DocumentImplementation::compile` ran before they were shared.
 *
 * The responsive document model (namespace `Norvander::Responsive`), immutable once parsed and used by one thread
 * at a time (templates compile lazily into caches their copies share): `Document` over a shared
 * `DocumentImplementation` and its `ReadOnly` part (the top-level blocks' `Context`; `Version`, signed, compared
 * unsigned), `json()` and `ReadOnly::json(data)` through `NonEmpty`, `compile`, `traverse`, `images`; `Template`
 * ("Personalization: " errors, quiet forms fall back to the text), `Variables`; `Address`/`Addresses` over
 * `Mime::Mailbox` (header text never fails), `DkimKey`/`DkimKeys` over `Mime::DkimKey` (an unusable entry keeps no
 * key; four expiry forms read as UTC); `Modifier` kinds with the `Link`/`Image` handles, `LinkSettings` (the
 * "rewrite" rules: conditions, parameters, protocol), `TrackingImage`, `CamelCase`; `Element` with `Block`,
 * `Dummy`, `Paddings`, `Visibility`, `ModifiedAttributes` and the factory `Element::create` (every block type of
 * the format is built), the display conditions `ConditionBase`/`Conditions`/`Condition`, and `Elements` (copies,
 * expansion, JSON, counting); `Background`, `Font`, `AdvancedProperties` and `Tracking` hold their JSON.
 *
 * It links: html, css, tessarin, mail, mime, dns, dynamic, foundation_json, foundation_filter, Boost.Regex.
 */
#include "foundation/json/value.h"
#include "responsive/implementation.h"

#include <memory>
#include <string>

namespace Norvander::Responsive
{

class Document
{
public:
    /// Throws "Missing libxml2" when the XML library cannot be loaded, after the parse.
    explicit Document(const JSON::Value &json);
    virtual ~Document() = default;

    JSON::Value json() const { return _implementation->json(); }
    /// The "headers" value as the source holds it, not personalised.
    const JSON::Value &xHeaders() const { return _implementation->readOnly()->headers(); }
    const std::string &name() const { return _implementation->readOnly()->name(); }
    const Version &version() const { return _implementation->readOnly()->version(); }
    uint32_t count() const { return _implementation->elements().count(); }
    uint32_t count(const char *type) const { return _implementation->elements().count(type); }
    /// Template errors throw "Personalization: ...".
    std::string subject() const { return _implementation->subject(); }
    std::string text() const { return _implementation->text(); }
    std::string from() const { return _implementation->from(); }
    /// Quiet: a template error gives the unprocessed address.
    std::string fromAddress() const { return _implementation->fromAddress(); }

    /// Personalised copies: every template compiles now and throws the "Personalization: " error. The JSON form
    /// turns an object's members into template variables.
    std::shared_ptr<Document> personalize(const Tessarin::Data &data) const;
    std::shared_ptr<Document> personalize(Tessarin::Data &&data) const;
    std::shared_ptr<Document> personalize(const JSON::Value &data) const;
    /// Links, images and the tracking pixel rewritten.
    std::shared_ptr<Document> modify(Modifier &modifier) const;
    /// The blocks with their external content fetched; the synchronous form throws when that did not complete.
    Document expand(const Restrictions &restrictions) const;
    void expand(Resources *resources, const std::function<void(Document &&document)> &callback) const;

    using ErrorList = DocumentImplementation::ErrorList;
    /// Asynchronous forms call back once on the thread of `resources` with the errors; the synchronous ones throw
    /// the first error unless the flags hold 0x08.
    void html(Resources *resources, const DocumentImplementation::HtmlCallback &callback, unsigned flags) const
    {
        _implementation->html(resources, callback, flags);
    }
    std::string html(const Restrictions &restrictions, unsigned flags) const
    {
        return _implementation->html(restrictions, flags);
    }
    void mime(Resources *resources, const DocumentImplementation::MimeCallback &callback, unsigned flags) const
    {
        _implementation->mime(resources, callback, flags);
    }
    std::shared_ptr<Mail::Message> mime(const Restrictions &restrictions, unsigned flags) const
    {
        return _implementation->mime(restrictions, flags);
    }
    void mimeString(Resources *resources, const DocumentImplementation::MimeStringCallback &callback,
                    unsigned flags) const
    {
        _implementation->mimeString(resources, callback, flags);
    }
    std::string mimeString(const Restrictions &restrictions, unsigned flags) const
    {
        return _implementation->mimeString(restrictions, flags);
    }

    explicit Document(std::shared_ptr<DocumentImplementation> implementation)
        : _implementation(std::move(implementation))
    {
    }

    const std::shared_ptr<DocumentImplementation> &implementation() const { return _implementation; }

private:
    std::shared_ptr<DocumentImplementation> _implementation;
};

} // namespace Norvander::Responsive
