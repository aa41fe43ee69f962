// Files a message carries: attachments in the multipart/mixed, embedded parts in the multipart/related that the
// HTML refers to by "cid:" URLs.
#include "html/attribute.h"
#include "mail/message.h"
#include "mail/nestedpart.h"
#include "mime/contentdisposition.h"
#include "mime/contenttype.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace Norvander::Mail
{

namespace
{

/// Removes from the list every part the predicate removed from the body.
template <class View>
bool removeFrom(Mime::Object *container, std::vector<Mime::Object *> &list,
                const std::function<bool(const View &)> &predicate)
{
    bool removed = false;
    container->body.remove(
        [&](const std::shared_ptr<Mime::Object> &child)
        {
            bool chosen;
            try
            {
                // Building the view is part of the test. The container's children are all offered
                // here, not just those in the list, so a child whose view throws stays even when
                // the predicate accepts everything, as in detach() without arguments.
                chosen = predicate(View(child.get()));
            }
            catch (const std::exception &)
            {
                // a part that fails its test, or a predicate that throws: the part stays
                return false;
            }
            if (!chosen) return false;
            // The list holds bare pointers, so the entry goes while the child still exists; once
            // the body lets go of the part, the pointer could dangle.
            list.erase(std::remove(list.begin(), list.end(), child.get()), list.end());
            removed = true;
            return true;
        });
    return removed;
}

/// The file's part, its content fields set, gets base64 over the caller's bytes and becomes the last child.
Mime::Object *append(Mime::Object *container, std::shared_ptr<NestedPart> part, const char *data, size_t size)
{
    part->header.set("Content-Transfer-Encoding", "base64");
    part->body.assign(data, size, Mime::ContentTransferEncoding::Binary);
    // The part sits one level below its container: in a container of depth 1 it gets depth 2.
    part->body.depth = container->body.depth + 1;
    container->body.parts.push_back(part);
    // The pointer outlives the local shared_ptr because the container's body now holds a share in
    // the part.
    return part.get();
}

} // namespace

// A given type is returned unchecked, even an empty one; it is the caller's parse that rejects it.
// Detection looks at the bytes alone, not at the file name. The result is a string of its own
// because libmagic's answer lasts only until the cookie is used again.
std::string Message::contentType(const char *data, size_t size, const char *type)
{
    if (type != nullptr) return type;
    if (!cookie) cookie = std::make_unique<Magic::Cookie>(0x410);
    const char *detected = cookie->buffer(data, size);
    return detected != nullptr ? detected : "application/octet-stream";
}

Message &Message::attach(const char *name, const char *data, size_t size, const char *type)
{
    Mime::Object *container = locateMultipartMixed();
    if (name == nullptr) name = "";
    std::string typeText = contentType(data, size, type);
    Mime::ContentType parsed(typeText.data(), typeText.size(), false);
    // The name goes into Content-Type as well as into the disposition, since some mail readers
    // look at just one of them. A null name is written as an empty one in both.
    parsed.params.set("name", name);
    Mime::ContentDisposition disposition("attachment", 10);
    disposition.params.set("filename", name);

    auto part = std::make_shared<NestedPart>();
    part->header.set(parsed);
    part->header.set(disposition);
    attachments.push_back(append(container, std::move(part), data, size));
    signState = Changed;
    return *this;
}

bool Message::embed(const Mime::ContentID &id, const char *filename, const char *data, size_t size, const char *type)
{
    Mime::Object *container = locateMultipartRelated();
    // Null and "" both mean a part without a name: it gets no filename parameter and no "src" is
    // compared with it.
    bool named = filename != nullptr && filename[0] != '\0';
    std::string typeText = contentType(data, size, type);
    Mime::ContentType parsed(typeText.data(), typeText.size(), false);
    Mime::ContentDisposition disposition("inline", 6);
    if (named) disposition.params.set("filename", filename);

    auto part = std::make_shared<NestedPart>();
    part->header.set(id);
    part->header.set(parsed);
    part->header.set(disposition);
    embeddedParts.push_back(append(container, std::move(part), data, size));
    signState = Changed;

    // False here does not mean that embedding failed: the part is already in the tree and the
    // message marked as changed, there is just no HTML to point at it.
    if (htmlPart == nullptr || !createDom()) return false;
    bool pointed = false;
    dom->traverse(
        [&](Html::Dom::Node &node)
        {
            if (!named) return true;
            Html::Dom::Attribute src(node, "src");
            // The comparison is exact, so "logo.png" matches neither "Logo.png" nor
            // "img/logo.png". The walk goes on after a match, and several elements with the same
            // "src" are all pointed at the part.
            if (src.value() != nullptr && strcmp(src.value(), filename) == 0)
            {
                src = id.cid();
                pointed = true;
            }
            return true;
        });
    domSynced = false;
    return pointed;
}

Message &Message::reembed(const char *html, size_t size)
{
    // Without embedded parts no DOM is built, and the HTML stays byte for byte as it was set.
    if (embeddedParts.empty()) return *this;
    try
    {
        // The old DOM goes before the new one is parsed. If parsing throws, there is then no DOM,
        // rather than one that still shows the previous HTML.
        dom.reset();
        dom = std::make_unique<Html::Dom::Document>(html, size, "utf-8", true);
        EmbeddedMap map;
        for (const Mime::Object *part : embeddedParts)
        {
            Embedded view(part);
            map.insert(view.filename(), view.url());
        }
        dom->traverse(
            [&](Html::Dom::Node &node)
            {
                Html::Dom::Attribute src(node, "src");
                if (!src.present()) return true;
                // the HTML part is written from the DOM from now on, as soon as any picture is named in it
                domSynced = false;
                if (src.value() == nullptr) return true;
                // A "src" that names no embedded file, such as a web address, keeps its value.
                if (const std::string *url = map.find(src.value())) src = *url;
                return true;
            });
    }
    catch (const std::exception &)
    {
        // what was done stays; the HTML is what was handed in
    }
    return *this;
}

void Message::detach(const std::function<bool(const Attachment &)> &predicate)
{
    if (mixed == nullptr) return;
    // taking a file out changes what a signature covers
    if (removeFrom(mixed, attachments, predicate)) signState = Changed;
    // The pointer is cleared only when the multipart really went. If two or more other children
    // remain, removeMultipart() answers false and the multipart stays known for the next attach().
    if (attachments.empty() && removeMultipart(mixed)) mixed = nullptr;
}

void Message::detach(const char *filename)
{
    // Null is treated as the empty name, matching what attach() stores for a file without one. All
    // attachments of the same name go, not just the first.
    std::string name = filename != nullptr ? filename : "";
    detach([&name](const Attachment &attachment) { return attachment.filename() == name; });
}

void Message::detach()
{
    detach([](const Attachment &) { return true; });
}

void Message::eject(const std::function<bool(const Embedded &)> &predicate)
{
    if (related == nullptr) return;
    if (removeFrom(related, embeddedParts, predicate)) signState = Changed;
    // Same rule as for attachments: with one child left, say the HTML, that child takes the place
    // of the multipart; with more, the multipart and its pointer stay.
    if (embeddedParts.empty() && removeMultipart(related)) related = nullptr;
}

void Message::eject(const Mime::ContentID &id)
{
    // Parts are compared by their "cid:" URL, the form that embed() writes into "src".
    const std::string &url = id.cid();
    eject([&url](const Embedded &embedded) { return embedded.url() == url; });
}

void Message::eject()
{
    eject([](const Embedded &) { return true; });
}

} // namespace Norvander::Mail
