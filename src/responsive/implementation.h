#pragma once
#include "foundation/json/value.h"
#include "responsive/address.h"
#include "responsive/attachment.h"
#include "responsive/dkimkey.h"
#include "responsive/elements.h"
#include "responsive/embeddeditem.h"
#include "responsive/linksettings.h"
#include "responsive/properties.h"
#include "responsive/template.h"
#include "responsive/tracking.h"
#include "responsive/version.h"

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace Tessarin
{
class Data;
}

namespace Norvander::Mail
{
class Message;
}

namespace Norvander::Responsive
{

class Modifier;
class RawHtml;
class Resources;
class Restrictions;

/**
 * The state of one document. Immutable once made: derived documents are new
 * implementations that share the read-only part and every list they do not
 * change. Always held in a shared pointer. Only the templates' compiled caches
 * are filled later, so a document is used by one thread at a time.
 */
class DocumentImplementation : public std::enable_shared_from_this<DocumentImplementation>
{
public:
    /// What a document reads once from its JSON; the `Context` of its top-level blocks.
    class ReadOnly : public Context
    {
    public:
        explicit ReadOnly(const JSON::Value &json);
        // The font points at the version inside this object.
        ReadOnly(const ReadOnly &) = delete;
        ReadOnly &operator=(const ReadOnly &) = delete;
        ~ReadOnly() override = default;

        bool nested() const override { return false; }
        int width() const override { return 580; }
        const Version &version() const override { return _version; }

        /// Rendered from its blocks: the source has a "content" object.
        bool responsive() const;
        /// Without data the source itself; with data a copy holding the personalised texts, where
        /// a text that personalises to nothing keeps its template.
        JSON::Value json(const Tessarin::Data *data) const;

        const Template &subject() const { return _subject; }
        const AdvancedProperties &pageProperties() const { return _pageProperties; }
        const Background &pageBackground() const { return _pageBackground; }
        const Background &contentBackground() const { return _contentBackground; }
        const Font &font() const { return _font; }
        const JSON::Value &headers() const { return _headers; }
        const Template &text() const { return _text; }
        const AdvancedProperties &contentProperties() const { return _contentProperties; }
        const Address &from() const { return _from; }
        const Addresses &to() const { return _to; }
        const Addresses &cc() const { return _cc; }
        const Addresses &bcc() const { return _bcc; }
        const Address &replyTo() const { return _replyTo; }
        const std::string &name() const { return _name; }
        const JSON::Value &source() const { return _source; }
        const DkimKeys &dkimKeys() const { return _dkimKeys; }
        const Template &content() const { return _content; }

    private:
        Version _version;
        Template _subject;
        AdvancedProperties _pageProperties;
        Background _pageBackground;
        Background _contentBackground;
        Font _font;
        JSON::Value _headers;
        Template _text;
        AdvancedProperties _contentProperties;
        Address _from;
        Addresses _to;
        Addresses _cc;
        Addresses _bcc;
        Address _replyTo;
        std::string _name;
        JSON::Value _source;
        DkimKeys _dkimKeys;
        Template _content;
    };

    using ErrorList = std::list<std::string>;
    using ExpandCallback = std::function<void(std::shared_ptr<DocumentImplementation> &&document)>;
    using HtmlCallback = std::function<void(std::string &&page, const ErrorList &errors)>;
    using MimeCallback = std::function<void(const std::shared_ptr<Mail::Message> &message, const ErrorList &errors)>;
    using MimeStringCallback = std::function<void(std::string &&message, const ErrorList &errors)>;

    explicit DocumentImplementation(const JSON::Value &json);
    /// A copy with other blocks (the expansion's), sharing everything else with `other`.
    DocumentImplementation(const DocumentImplementation &other, Elements elements);
    /// Personalised with a copy of `data`, or with `data` moved in: every template compiles now (throwing the
    /// "Personalization: " error) and the link settings rewrite the links.
    DocumentImplementation(const DocumentImplementation &other, const Tessarin::Data &data);
    DocumentImplementation(const DocumentImplementation &other, Tessarin::Data &&data);
    /// Links, images and the tracking pixel rewritten by `modifier`.
    DocumentImplementation(const DocumentImplementation &other, Modifier &modifier);
    DocumentImplementation(const DocumentImplementation &) = delete;
    DocumentImplementation &operator=(const DocumentImplementation &) = delete;
    virtual ~DocumentImplementation() = default;

    /// Compiles every template at once, in document order; throws the first "Personalization: " error.
    void compile() const;
    /// The document with its current content.
    JSON::Value json() const;

    void traverse(const std::function<void(const Element &)> &callback) const;
    void traverse(const std::function<void(const Attachment &)> &callback) const;
    void traverse(const std::function<void(const EmbeddedItem &)> &callback) const;
    int images() const;

    /// Calls back once every block has expanded, on the thread of `resources`; an expansion that never delivers
    /// calls nobody. The synchronous form throws the first error of the downloads, else "Expansion did not
    /// complete", when it did not deliver.
    void expand(Resources *resources, const ExpandCallback &callback) const;
    std::shared_ptr<DocumentImplementation> expand(const Restrictions &restrictions) const;

    /// The asynchronous forms call back once with the errors; the synchronous ones throw the first error unless
    /// the flags hold 0x08. mime and mimeString always prepare the attachments (0x40 is cleared).
    void html(Resources *resources, const HtmlCallback &callback, unsigned flags) const;
    std::string html(const Restrictions &restrictions, unsigned flags) const;
    void mime(Resources *resources, const MimeCallback &callback, unsigned flags) const;
    std::shared_ptr<Mail::Message> mime(const Restrictions &restrictions, unsigned flags) const;
    void mimeString(Resources *resources, const MimeStringCallback &callback, unsigned flags) const;
    std::string mimeString(const Restrictions &restrictions, unsigned flags) const;

    std::string subject() const;
    std::string text() const;
    std::string from() const;
    std::string fromAddress() const;

    const std::shared_ptr<const ReadOnly> &readOnly() const { return _readOnly; }
    const std::shared_ptr<const Tessarin::Data> &data() const { return _data; }
    const Elements &elements() const { return _elements; }
    const Attachments &attachments() const { return _attachments; }
    const Embedded &embedded() const { return _embedded; }
    const std::shared_ptr<Tracking> &tracking() const { return _tracking; }
    /// The parsed HTML of a non-responsive document; only personalised and modified copies have one.
    const std::shared_ptr<const RawHtml> &rawHtml() const { return _rawHtml; }
    const LinkSettings &linkSettings() const { return _linkSettings; }

private:
    DocumentImplementation(const DocumentImplementation &other, std::shared_ptr<const Tessarin::Data> data);
    /// Parses the content once (unless a tree exists) and rewrites it; any error leaves the tree as it was.
    void rewriteRawHtml(Modifier &modifier);

    std::shared_ptr<const ReadOnly> _readOnly;
    std::shared_ptr<const Tessarin::Data> _data;
    Elements _elements;
    Attachments _attachments;
    Embedded _embedded;
    std::shared_ptr<Tracking> _tracking;
    LinkSettings _linkSettings;
    std::shared_ptr<const RawHtml> _rawHtml;
};

} // namespace Norvander::Responsive
