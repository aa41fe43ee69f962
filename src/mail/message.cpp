#include "mail/message.h"

#include "dns/context.h"
#include "dns/hostname.h"
#include "foundation/filter/string.h"
#include "mail/attachment.h"
#include "mail/multiparttype.h"
#include "mail/nestedpart.h"
#include "mime/arcmessagesignature.h"
#include "mime/arcsealorder.h"
#include "mime/arcsigndata.h"
#include "mime/capabilities.h"
#include "mime/contenttype.h"
#include "mime/dkimheader.h"
#include "mime/dkimsignatures.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <strings.h>

namespace Norvander::Mail
{

namespace
{

bool attachment(const Mime::Object &part)
{
    try
    {
        Attachment view(&part);
        return true;
    }
    catch (const std::exception &)
    {
        return false;
    }
}

bool embedded(const Mime::Object &part)
{
    try
    {
        Embedded view(&part);
        return true;
    }
    catch (const std::exception &)
    {
        return false;
    }
}

/// A d= value read as a host name, compared with the key's domain; a value that is no host name matches nothing.
bool sameDomain(const std::string &domain, const Mime::DkimKey &key)
{
    try
    {
        Dns::Hostname name(domain.c_str(), false);
        const char *mine = key.domain().ascii();
        return name.ascii() != nullptr && mine != nullptr && strcasecmp(name.ascii(), mine) == 0;
    }
    catch (const std::exception &)
    {
        return false;
    }
}

bool sameKey(const Mime::DkimSignature &signature, const Mime::DkimKey &key)
{
    return strcasecmp(signature.selector().c_str(), key.selector().c_str()) == 0 && sameDomain(signature.domain(), key);
}

const char *const textType = "text/plain; charset=\"utf-8\"";
const char *const htmlType = "text/html; charset=\"utf-8\"";
const char *const preamble = "This is a multi-part MIME message\r\n\r\n";

void declare(Mime::Object *part, const char *type)
{
    part->header.set("Content-Transfer-Encoding", "quoted-printable");
    part->header.set("Content-Type", type);
}

} // namespace

/// What the indexing needs to know of a part's Content-Type.
enum class Message::Kind : int
{
    Unreadable,
    Mixed,
    Alternative,
    Related,
    Plain,
    Html,
    Other,
};

Message::Kind Message::kind(const Mime::Object &part)
{
    const Mime::Value &value = part.header.get("content-type");
    // most messages name no type at all: no throw for them on the delivery path
    if (value.size == 0) return Kind::Unreadable;
    try
    {
        Mime::ContentType type(value.data, value.size, true);
        if (type.type.equals("multipart/mixed")) return Kind::Mixed;
        if (type.type.equals("multipart/alternative")) return Kind::Alternative;
        if (type.type.equals("multipart/related")) return Kind::Related;
        if (type.type.equals("text/plain")) return Kind::Plain;
        if (type.type.equals("text/html")) return Kind::Html;
        return Kind::Other;
    }
    catch (const std::exception &)
    {
        return Kind::Unreadable;
    }
}

/// Inside a multipart the last text and the last HTML win; a part without a readable type is the text only while
/// there is none. Other types, nested multipart/mixed ones among them, are passed over.
void Message::leaf(Mime::Object *part, Kind type)
{
    switch (type)
    {
    case Kind::Plain:
        textPart = part;
        break;
    case Kind::Html:
        htmlPart = part;
        break;
    case Kind::Unreadable:
        if (textPart == nullptr) textPart = part;
        break;
    default:
        break;
    }
}

bool Message::checkAttachment(const Mime::Object &part, bool expected)
{
    return attachment(part) ? expected : !expected;
}

bool Message::checkEmbedded(const Mime::Object &part, bool expected)
{
    return embedded(part) ? expected : !expected;
}

Message::Message(Mime::Object *tree, bool identify) : Base(tree, identify)
{
    process(tree);
}

void Message::process(Mime::Object *part)
{
    switch (kind(*part))
    {
    case Kind::Mixed:
        return processMultipartMixed(part);
    case Kind::Alternative:
        return processMultipartAlternative(part);
    case Kind::Related:
        return processMultipartRelated(part);
    case Kind::Plain:
    case Kind::Unreadable:
        textPart = part;
        return;
    case Kind::Html:
        htmlPart = part;
        return;
    case Kind::Other:
        return;
    }
}

void Message::processMultipartMixed(Mime::Object *part)
{
    mixed = part;
    for (const auto &child : part->body.parts)
    {
        if (attachment(*child))
            attachments.push_back(child.get());
        else
            processContent(child.get());
    }
}

void Message::processContent(Mime::Object *part)
{
    Kind type = kind(*part);
    if (type == Kind::Alternative) return processMultipartAlternative(part);
    if (type == Kind::Related) return processMultipartRelated(part);
    leaf(part, type);
}

void Message::processMultipartAlternative(Mime::Object *part)
{
    alternative = part;
    for (const auto &child : part->body.parts)
    {
        Kind type = kind(*child);
        if (type == Kind::Related)
            processMultipartRelated(child.get());
        else
            leaf(child.get(), type);
    }
}

void Message::processMultipartRelated(Mime::Object *part)
{
    related = part;
    for (const auto &child : part->body.parts)
    {
        if (embedded(*child))
        {
            embeddedParts.push_back(child.get());
            continue;
        }
        Kind type = kind(*child);
        if (type == Kind::Alternative)
            processMultipartAlternative(child.get());
        else
            leaf(child.get(), type);
    }
}

namespace
{
/// The part's content with its transfer encoding undone, decoded into the cache once.
const char *decoded(const Mime::Object *part, std::string &cache)
{
    if (part == nullptr) return nullptr;
    if (cache.empty())
    {
        Filter::String sink(&cache);
        part->body.decode(&sink);
    }
    return cache.c_str();
}
} // namespace

const char *Message::text() const
{
    return decoded(textPart, textCache);
}

const char *Message::html() const
{
    writeDom();
    return decoded(htmlPart, htmlCache);
}

void Message::writeDom() const
{
    if (domSynced || !dom || htmlPart == nullptr) return;
    try
    {
        htmlCache = dom->html(false);
    }
    catch (const std::exception &)
    {
        // no memory for the text: the part keeps what it had, and the next call tries again
        return;
    }
    htmlPart->body.assign(htmlCache.data(), htmlCache.size(), Mime::ContentTransferEncoding::Binary);
    domSynced = true;
    // the part's bytes are new, whatever the edit was: a signature made over the old ones no longer holds
    signState = Changed;
}

Message &Message::assign(Mime::Object *part, std::string &cache, const char *data, size_t size, bool copy)
{
    // the getter's own text handed back by reference would be cleared under the body that views it
    bool cached = !cache.empty() && data >= cache.data() && data < cache.data() + cache.size();
    if (copy || cached)
    {
        cache.assign(data, size);
        part->body.assign(cache.data(), cache.size(), Mime::ContentTransferEncoding::Binary);
    }
    else
    {
        cache.clear();
        part->body.assign(data, size, Mime::ContentTransferEncoding::Binary);
    }
    signState = Changed;
    return *this;
}

Message &Message::assign(Mime::Object *part, std::string &cache, std::string &&data)
{
    cache = std::move(data);
    part->body.assign(cache.data(), cache.size(), Mime::ContentTransferEncoding::Binary);
    signState = Changed;
    return *this;
}

Message &Message::text(const char *data, size_t size, bool copy)
{
    return assign(locateText(), textCache, data, size, copy);
}

Message &Message::text(std::string &&data)
{
    return assign(locateText(), textCache, std::move(data));
}

Message &Message::html(const char *data, size_t size, bool copy)
{
    assign(locateHtml(), htmlCache, data, size, copy);
    return htmlReplaced();
}

Message &Message::html(std::string &&data)
{
    assign(locateHtml(), htmlCache, std::move(data));
    return htmlReplaced();
}

Message &Message::htmlReplaced()
{
    domSynced = true;
    dom.reset();
    // pictures embedded before the HTML came are found in it now
    return reembed(htmlPart->body.data, htmlPart->body.size);
}

Mime::Object *Message::locateText()
{
    if (textPart != nullptr) return textPart;
    if (htmlPart != nullptr) return createText(locateMultipartAlternative());
    Mime::Object *container = alternative != nullptr ? alternative : related != nullptr ? related : mixed;
    if (container != nullptr) return createText(container);
    declare(tree, textType);
    return textPart = tree;
}

Mime::Object *Message::locateHtml()
{
    if (htmlPart != nullptr) return htmlPart;
    if (textPart != nullptr) return createHtml(locateMultipartAlternative());
    Mime::Object *container = alternative != nullptr ? alternative : related != nullptr ? related : mixed;
    if (container != nullptr) return createHtml(container);
    declare(tree, htmlType);
    return htmlPart = tree;
}

Mime::Object *Message::createText(Mime::Object *parent)
{
    auto part = std::make_shared<NestedPart>();
    part->body.depth = parent->body.depth + 1;
    parent->body.parts.push_front(part);
    signState = Changed;
    declare(part.get(), textType);
    return textPart = part.get();
}

Mime::Object *Message::createHtml(Mime::Object *parent)
{
    auto part = std::make_shared<NestedPart>();
    part->body.depth = parent->body.depth + 1;
    parent->body.parts.push_back(part);
    signState = Changed;
    declare(part.get(), htmlType);
    return htmlPart = part.get();
}

void Message::repoint(const Mime::Object *from, Mime::Object *to)
{
    for (Mime::Object **member : {&mixed, &related, &alternative, &htmlPart, &textPart})
        if (*member == from) *member = to;
    for (auto *list : {&attachments, &embeddedParts})
        for (Mime::Object *&part : *list)
            if (part == from) part = to;
}

Mime::Object *Message::makeMultipart(const char *subtype)
{
    Mime::Object *result = tree;
    // An empty top that is the text or HTML part still has content to keep: its own (empty) body and its fields.
    if (!tree->body.empty() || textPart == tree || htmlPart == tree)
    {
        auto part = std::make_shared<NestedPart>();
        part->moveHeaders(*tree);
        swapContents(tree->body, part->body);
        part->body.depth = tree->body.depth + 1;
        tree->body.parts.push_back(part);
        repoint(tree, part.get());
        result = part.get();
    }
    tree->header.set(MultipartType(subtype).type);
    tree->body.preamble(preamble);
    signState = Changed;
    return result;
}

Mime::Object *Message::locateMultipartMixed()
{
    if (mixed != nullptr) return mixed;
    makeMultipart("mixed");
    return mixed = tree;
}

Mime::Object *Message::locateMultipartRelated()
{
    if (related != nullptr) return related;
    if (mixed != nullptr)
    {
        auto part = std::make_shared<NestedPart>(
            mixed, "related", [](const Mime::Object &child) { return checkAttachment(child, false); });
        mixed->body.parts.push_back(part);
        signState = Changed;
        return related = part.get();
    }
    makeMultipart("related");
    return related = tree;
}

Mime::Object *Message::locateMultipartAlternative()
{
    if (alternative != nullptr) return alternative;
    std::shared_ptr<NestedPart> part;
    if (related != nullptr)
    {
        part = std::make_shared<NestedPart>(related, "alternative",
                                            [](const Mime::Object &child) { return checkEmbedded(child, false); });
        related->body.parts.push_front(part);
    }
    else if (mixed != nullptr)
    {
        part = std::make_shared<NestedPart>(mixed, "alternative",
                                            [](const Mime::Object &child) { return checkAttachment(child, false); });
        mixed->body.parts.push_front(part);
    }
    else
    {
        makeMultipart("alternative");
        return alternative = tree;
    }
    signState = Changed;
    return alternative = part.get();
}

bool Message::removeMultipart(Mime::Object *multipart)
{
    if (multipart->body.parts.empty()) return true;
    if (multipart->body.parts.size() > 1) return false;
    std::shared_ptr<Mime::Object> child = multipart->body.parts.front();
    multipart->body.parts.clear();
    // Without a Content-Type of its own the child was text/plain: the multipart's type must not outlive it.
    if (child->header.get("content-type").empty()) multipart->header.remove("Content-Type");
    copyContentFields(*child, *multipart);
    swapContents(multipart->body, child->body);
    signState = Changed;
    repoint(child.get(), multipart);
    if (multipart == tree && multipart->body.parts.empty())
    {
        multipart->body.preamble(nullptr);
        multipart->body.epilogue(nullptr);
    }
    return true;
}

bool Message::fix(const Mime::Capabilities &capabilities)
{
    if (tree->encodable(capabilities)) return true;
    signState = Changed;
    return tree->fix(capabilities);
}

void Message::addDkimKey(ExtDkimKey &&key)
{
    auto at = dkimKeys.begin();
    while (at != dkimKeys.end() && at->priority > key.priority)
        ++at;
    dkimKeys.insert(at, std::move(key));
    if (signState == Clean) signState = Pending;
}

void Message::addArcKey(ArcKey &&key)
{
    arcKeys.push_back(std::move(key));
}

bool Message::containssignature(const Mime::DkimSignatures &signatures, const ExtDkimKey &key) const
{
    for (const auto &signature : signatures.signatures)
        if (sameKey(*signature, key)) return true;
    return false;
}

bool Message::containssignature(const Mime::ArcSealOrder &order, const ArcKey &key) const
{
    for (int index : order.signatures)
    {
        const Mime::Line &line = order.header->lines[static_cast<size_t>(index)];
        try
        {
            Mime::ArcMessageSignature signature(line.value.data, line.value.size, true);
            if (signature.selector() == key.selector() && sameDomain(signature.domain(), key)) return true;
        }
        catch (const std::exception &)
        {
            // an incomplete set is nobody's seal
        }
    }
    return false;
}

bool Message::containskey(const Mime::DkimSignature &signature) const
{
    for (const ExtDkimKey &key : dkimKeys)
        if (sameKey(signature, key)) return true;
    return false;
}

bool Message::containskey(const Mime::Line &line) const
{
    if (!(static_cast<const Mime::IString &>(line.key) == "dkim-signature")) return false;
    try
    {
        return containskey(Mime::DkimSignature(line.value.data, line.value.size, true, false));
    }
    catch (const std::exception &)
    {
        return false;
    }
}

void Message::unsign() const
{
    tree->header.remove([this](const Mime::Line &line) { return containskey(line); });
    if (arcKeys.empty()) return;
    std::vector<std::string> services;
    for (const ArcKey &key : arcKeys)
        services.push_back(key.authservId);
    Mime::unresign(*tree, services);
}

void Message::sign() const
{
    if (dkimKeys.empty()) return;
    Mime::DkimSignatures signatures(*tree);
    for (const ExtDkimKey &key : dkimKeys)
    {
        if (containssignature(signatures, key)) continue;
        // a key that cannot sign adds nothing and leaves the others to sign
        Mime::sign(*tree, Mime::Capabilities::standard(), key, key.headers, static_cast<long>(key.expire), key.oversign,
                   key.canonicalization);
    }
}

void Message::seal() const
{
    if (arcKeys.empty()) return;
    std::unique_ptr<Dns::Context> context;
    try
    {
        for (const ArcKey &key : arcKeys)
        {
            // the order is read again for every key: a seal just added moved every line below it
            Mime::ArcSealOrder order(tree->header);
            if (containssignature(order, key)) continue;
            bool sealed;
            if (order.results.empty())
                sealed = Mime::resign(*tree, Mime::Capabilities::standard(), key, key.authservId,
                                      static_cast<long>(key.expire), key.oversign);
            else
            {
                // relayed mail: the new seal's cv= is the verdict on the chain, which needs its keys from DNS
                if (!context) context = std::make_unique<Dns::Context>();
                sealed = Mime::resign(*tree, *context, Mime::Capabilities::standard(), key, key.authservId,
                                      static_cast<long>(key.expire), key.oversign);
            }
            if (!sealed) return;
        }
    }
    catch (const std::exception &)
    {
        // a chain that cannot be ordered is not sealed over
    }
}

Mime::Object *Message::object() const
{
    writeDom();
    if (signState == Clean) return tree;
    if (signState == Changed)
    {
        unsign();
        signState = Pending;
    }
    sign();
    seal();
    signState = Clean;
    return tree;
}

} // namespace Norvander::Mail
