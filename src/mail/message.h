#pragma once
/*
 * The message editor. A `Message` indexes a MIME tree once (the plain text, the
 * HTML, the attachments and embedded parts and the multiparts that hold them),
 * replaces text and HTML bodies while building or collapsing the multipart
 * structure they need, and carries the DKIM and ARC keys that sign it. object()
 * hands out the finished tree: when anything changed since the last call it
 * first takes off the message's own signatures and seals and signs and seals it
 * again, each key once.
 *
 * Bytes handed in by reference (the setters with `copy` false, attached and
 * embedded files) are viewed, not copied: the caller keeps them alive and
 * unchanged until the message has been serialised for the last time or the body
 * is replaced again. Every part pointer points into the tree, whose bodies own
 * the parts.
 *
 * The HTML part is kept as text until something needs its elements; then it is
 * parsed into a DOM once, edited there, and serialised back into the part by the
 * next html() or object(). Setting the HTML drops the DOM and points every "src"
 * that names an embedded part's file at that part.
 *
 * One thread at a time; nothing locks. object() of a relayed message that carries
 * an ARC chain validates the chain with blocking DNS lookups on the calling
 * thread before sealing it.
 *
 * The message editor (namespace `Norvander::Mail`) on the thread that holds the message, no locks: `Base` (a new
 * message with Message-ID, Mime-Version and Date, or a wrapped parsed tree with its decoded Subject, From and
 * address lists), `Message` (indexing of text, HTML, attachments, embedded parts and their multiparts; text and
 * HTML getters and setters by reference, copy or move; `locate*`/`create*`, `makeMultipart` and `removeMultipart`
 * with `NestedPart` and `MultipartType`; the DOM of the HTML part (`createDom`, `nodes`, `hyperlinks` into
 * conditional comments with `LinkProcessor`, `CommentProcessor` and `Html::Dom::MSComment`, `images` with
 * `ImageProcessor`, `inlinize` through one `CSS::Stylesheet` of the page's style elements), written back into the
 * part by `html()` and `object()` (which marks the message changed, so it is signed again); files: `attach` (type
 * from the message's libmagic cookie, else "application/octet-stream"), `embed` and `reembed` (the HTML setters'
 * last step) pointing "src" attributes at "cid:" URLs through an `EmbeddedMap`, `detach` and `eject` by predicate,
 * name or identifier over the views `Attachment` and `Embedded`, collapsing the multipart they empty; the bytes of
 * files are the caller's; `fix` for a peer; `object()`, which after a change takes off the message's own DKIM
 * signatures and ARC sets, then signs with every `ExtDkimKey` by priority and seals with every `ArcKey`, checking a
 * relayed chain over blocking `Dns::Context` lookups so the seal carries its verdict); the DMARC aggregate-report
 * model (namespace `Norvander::Mail::DMARC`): `Report` with its `MetaData`, `DateRange`, `PolicyPublished` (also
 * from an `XML::Node` tree) and `Record`s (`PolicyEvaluatedSaxParser`, `AuthResultsSaxParser`), the value handlers
 * and their five enumerations, each handler the storage of what it reads, and the totals of messages and DKIM/SPF
 * failures; read by `XMLReportSaxParser` over `XML::Sax`; the received-report readers: `Report` (`process`,
 * `processPart` and the ten provider recognisers; never throws), `DeliveryStatus`/`DeliveryRecipient` in the
 * standard form (`NormalDeliveryStatus` over RFC 3464 and its global form) and the Exim, qmail, Yahoo, Gmail,
 * Rediffmail, WebDE, GMX, T-Online and Exchange forms (`ProviderDeliveryStatus` holds a copy of the bounce),
 * `ExtractedBody`/`ExtractedMime` (a part's decoded body, parsed in place), `DispositionNotification`,
 * `NormalFeedbackReport` and `HotmailFeedbackReport`, `OriginalMail` (the returned message as a `Message`),
 * `DMARC::Filename` and `DMARC::MIMEReport` (plain, gzip through `Filter::Gunzip` or zip through `Zip::ZipFile`,
 * the unpacked text capped at 64 MiB); every value a view into the received message or a buffer the reader owns.
 *
 * It links: mime, magic, dns, xml, zip, html, css, foundation_filter, foundation_toolbox.
 */
#include "html/document.h"
#include "magic/cookie.h"
#include "mail/attachment.h"
#include "mail/base.h"
#include "mail/extdkimkey.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace Norvander::Mime
{
class ArcSealOrder;
class Capabilities;
class DkimSignature;
class DkimSignatures;
class Line;
} // namespace Norvander::Mime

namespace Norvander::Mail
{

class Message : public Base
{
public:
    /// What object() must do before it hands out the tree.
    enum SignState : int32_t
    {
        Clean = 0,
        Changed = 1,
        Pending = 2,
    };

    /// Wraps and indexes the tree, which stays the caller's; `identify` as for `Base`.
    explicit Message(Mime::Object *tree, bool identify = true);
    ~Message() override = default;

    /// The finished tree, signed and sealed with the keys when it changed; never fails, a key that cannot sign is
    /// passed over.
    Mime::Object *object() const override;

    /// The decoded plain text or HTML (transfer encoding undone, charset as it is), or null without such a part; valid
    /// until the body is replaced.
    const char *text() const;
    const char *html() const;

    /// Replace the body, creating the part and the multiparts it needs; with `copy` false the bytes are viewed only.
    Message &text(const char *data, size_t size, bool copy);
    Message &text(std::string &&data);
    Message &html(const char *data, size_t size, bool copy);
    Message &html(std::string &&data);

    /// Parses the HTML part into the DOM unless there is one; false without an HTML part or when it cannot be
    /// parsed. The first form takes the charset from the part's Content-Type ("iso-8859-1" when it does not parse).
    bool createDom();
    bool createDom(const char *charset);
    /// Walks every node of the DOM; the callback answers whether to walk the node's children.
    bool nodes(const std::function<bool(Html::Dom::Node &)> &callback);
    /// Every "a" element, those inside conditional comments too; a change lands in the comment's text.
    bool hyperlinks(const std::function<void(Html::Dom::Node &)> &callback);
    /// Every "img" element outside comments.
    bool images(const std::function<void(Html::Dom::Node &)> &callback);
    /// Writes the rules of the page's style elements into the style attributes of the elements they match; the
    /// style elements stay.
    bool inlinize();

    /// Adds the file as the last attachment, its type detected when `type` is null; throws when `type` is no
    /// content type.
    Message &attach(const char *name, const char *data, size_t size, const char *type);
    /// Adds an embedded part; true when a "src" of the HTML equal to `filename` now points at it. `filename` and
    /// `type` may be null.
    bool embed(const Mime::ContentID &id, const char *filename, const char *data, size_t size, const char *type);
    /// Makes the DOM from this HTML and points every "src" naming an embedded part's file at it; never fails.
    Message &reembed(const char *html, size_t size);
    /// Remove the attachments the predicate selects (one that throws keeps its part), those of that file name, or
    /// all; the multipart/mixed goes when no attachment is left.
    void detach(const std::function<bool(const Attachment &)> &predicate);
    void detach(const char *filename);
    void detach();
    /// The same for embedded parts, by predicate, by identifier, or all; "src" attributes keep their URLs.
    void eject(const std::function<bool(const Embedded &)> &predicate);
    void eject(const Mime::ContentID &id);
    void eject();

    /// Makes the tree sendable for the peer; false when it cannot be (a DKIM-signed tree is not re-encoded).
    bool fix(const Mime::Capabilities &capabilities);
    /// For callers that edit the tree's header themselves: the next object() signs again.
    void markChanged() { signState = Changed; }

    Mime::Object *locateText();
    Mime::Object *locateHtml();
    Mime::Object *locateMultipartMixed();
    Mime::Object *locateMultipartAlternative();
    Mime::Object *locateMultipartRelated();
    /// A new text part as the first child of `parent`; a new HTML part as its last child.
    Mime::Object *createText(Mime::Object *parent);
    Mime::Object *createHtml(Mime::Object *parent);
    /// Turns the top into a multipart of that subtype, moving its content into a nested part when it has any.
    Mime::Object *makeMultipart(const char *subtype);
    /// Collapses a multipart with one child into that child; true also for no child, false for two or more.
    bool removeMultipart(Mime::Object *multipart);

    /// Keys sign in descending priority; among equal ones the key added last signs first.
    void addDkimKey(ExtDkimKey &&key);
    /// Seal keys seal in the order added; adding one does not make a clean message seal.
    void addArcKey(ArcKey &&key);
    /// Whether any DKIM or ARC key was added: such a message is signed or sealed when serialised.
    bool keyed() const { return !dkimKeys.empty() || !arcKeys.empty(); }

    /// Whether one of the signatures has the key's domain and selector (both without regard to case).
    bool containssignature(const Mime::DkimSignatures &signatures, const ExtDkimKey &key) const;
    /// Whether one of the ARC-Message-Signatures has the key's domain (any case) and selector (byte for byte).
    bool containssignature(const Mime::ArcSealOrder &order, const ArcKey &key) const;
    /// Whether a DKIM key of this message made the signature, or the line holds such a signature.
    bool containskey(const Mime::DkimSignature &signature) const;
    bool containskey(const Mime::Line &line) const;

protected:
    /// A new, empty message, not indexed: for classes that fill a message from nothing.
    Message() = default;

    void process(Mime::Object *part);
    void processMultipartMixed(Mime::Object *part);
    void processMultipartAlternative(Mime::Object *part);
    void processMultipartRelated(Mime::Object *part);
    void processContent(Mime::Object *part);

    /// `expected` when the part passes the test, its negation when not.
    static bool checkAttachment(const Mime::Object &part, bool expected);
    static bool checkEmbedded(const Mime::Object &part, bool expected);

    Mime::Object *mixed = nullptr;
    Mime::Object *related = nullptr;
    Mime::Object *alternative = nullptr;
    Mime::Object *htmlPart = nullptr;
    Mime::Object *textPart = nullptr;
    std::vector<Mime::Object *> attachments;
    std::vector<Mime::Object *> embeddedParts;
    mutable std::string htmlCache;
    mutable std::string textCache;
    // Keys are not assignable (their OpenSSL handles are not), so they live in lists that insert without moving.
    std::list<ExtDkimKey> dkimKeys;
    std::list<ArcKey> arcKeys;
    mutable int32_t signState = Clean;
    /// Opened by the first attachment whose type is to be detected: most messages have none, and a cookie per
    /// message cost an allocation of libmagic's state and its release for each delivery.
    std::unique_ptr<Magic::Cookie> cookie;
    mutable std::unique_ptr<Html::Dom::Document> dom;
    /// False while the DOM holds changes that the HTML part does not have yet.
    mutable bool domSynced = true;

private:
    enum class Kind : int;
    static Kind kind(const Mime::Object &part);
    /// A part met inside a multipart, by the kind of its Content-Type.
    void leaf(Mime::Object *part, Kind kind);
    Message &assign(Mime::Object *part, std::string &cache, const char *data, size_t size, bool copy);
    Message &assign(Mime::Object *part, std::string &cache, std::string &&data);
    /// The HTML setters' last step: the DOM goes and the embedded parts are looked for in the new HTML.
    Message &htmlReplaced();
    /// Points every member that names `from` at `to`.
    void repoint(const Mime::Object *from, Mime::Object *to);
    /// Serialises an edited DOM into the HTML part.
    void writeDom() const;
    /// The content type of a new file, as given or detected.
    std::string contentType(const char *data, size_t size, const char *type);
    void unsign() const;
    void sign() const;
    void seal() const;
};

} // namespace Norvander::Mail
