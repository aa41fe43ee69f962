// The DOM of the HTML part: made on demand, walked, and the page's style sheets inlined into it.
#include "css/stylesheet.h"
#include "foundation/filter/string.h"
#include "mail/message.h"
#include "mail/processors.h"
#include "mime/contenttype.h"

#include <memory>
#include <string>
#include <strings.h>

namespace Norvander::Mail
{

bool Message::createDom()
{
    // A DOM that exists is kept, edits included, so the charset plays no part until the DOM has
    // been dropped.
    if (dom) return true;
    if (htmlPart == nullptr) return false;
    std::string charset;
    try
    {
        const Mime::Value &value = htmlPart->header.get("content-type");
        charset = Mime::ContentType(value.data, value.size, false).params.get("charset");
    }
    catch (const std::exception &)
    {
        // a type that cannot be read says nothing of the charset: the parser gets the safe single-byte one
        charset = "iso-8859-1";
    }
    return createDom(charset.c_str());
}

bool Message::createDom(const char *charset)
{
    // Asking for another charset does not parse again: after createDom("utf-8") a call with
    // "iso-8859-1" returns true and leaves the first DOM as it is.
    if (dom) return true;
    if (htmlPart == nullptr) return false;
    try
    {
        std::string text;
        Filter::String sink(&text);
        // The parser needs the HTML with its transfer encoding undone, so the body is decoded into
        // a string first. Parsing alone leaves domSynced as it was, since nothing has been edited
        // yet.
        htmlPart->body.decode(&sink);
        dom = std::make_unique<Html::Dom::Document>(text.data(), text.size(), charset != nullptr ? charset : "", true);
        return true;
    }
    catch (const std::exception &)
    {
        dom.reset();
        return false;
    }
}

bool Message::nodes(const std::function<bool(Html::Dom::Node &)> &callback)
{
    if (!createDom()) return false;
    dom->traverse(callback);
    // The callback gets nodes it may change and does not report whether it did, so the DOM counts
    // as edited after any walk.
    domSynced = false;
    return true;
}

bool Message::images(const std::function<void(Html::Dom::Node &)> &callback)
{
    if (!createDom()) return false;
    ImageProcessor images(callback);
    dom->traverse([&images](Html::Dom::Node &node) { return images(node); });
    domSynced = false;
    return true;
}

bool Message::hyperlinks(const std::function<void(Html::Dom::Node &)> &callback)
{
    if (!createDom()) return false;
    LinkProcessor links(callback);
    dom->traverse([&links](Html::Dom::Node &node) { return links(node); });
    // The second walk hands the links found in comments to the same processor. The callback
    // therefore sees the links of the page first and those in comments afterwards, not in document
    // order.
    CommentProcessor comments(&links);
    dom->traverse([&comments](Html::Dom::Node &node) { return comments(node); });
    domSynced = false;
    return true;
}

bool Message::inlinize()
{
    if (!createDom()) return false;
    CSS::Stylesheet<Html::Dom::Document, Html::Dom::Node> sheet;
    // every style element of the page, in document order, is one sheet
    dom->traverse(
        [&sheet](Html::Dom::Node &node)
        {
            XML::xmlNode *raw = node.node();
            if (raw->type != XML_ELEMENT_NODE || raw->name == nullptr ||
                strcasecmp(reinterpret_cast<const char *>(raw->name), "style") != 0)
                return true;
            // libxml2 returns an allocated copy of the text, which the pointer releases with the
            // library's own function.
            std::unique_ptr<XML::xmlChar, void (*)(void *)> content(XML::xmlNodeGetContent(raw), XML::free);
            if (content)
            {
                const char *text = reinterpret_cast<const char *>(content.get());
                sheet.append(text, strlen(text));
            }
            // The text of the style element has been taken whole, so its children need no visit.
            return false;
        });
    // Matching waits until the walk has ended, so a style element at the bottom of the page also
    // reaches elements above it.
    sheet.inlinize(*dom);
    domSynced = false;
    signState = Changed;
    return true;
}

} // namespace Norvander::Mail
