/*
 * Reads the first channel of an RSS 2.0 feed into plain values. The Document constructor has
 * libxml2 build the whole tree, looks for the rss element and its channel, and walks the channel's
 * children. An item child becomes an Item, which picks at most one Image from its own children.
 * Strings are copied out on the way, so the tree can be freed when the constructor ends.
 */
#include "xml/rss.h"

#include "dynamic/xml.h"
#include "xml/node.h"

#include <climits>
#include <cstring>

namespace Norvander::RSS
{

const char *const mediaNamespace = "http://search.yahoo.com/mrss/";

namespace
{

constexpr int options = 2144;

bool named(const XML::Node &node, const char *name)
{
    // The type is tested first because libxml2 names text nodes too ("text"). The namespace is not
    // compared here; callers that care about it test it themselves.
    return node.node()->type == XML_ELEMENT_NODE && std::strcmp(node.name(), name) == 0;
}

bool media(const XML::Node &node)
{
    const char *ns = node.ns();
    return ns != nullptr && std::strcmp(ns, mediaNamespace) == 0;
}

bool imageType(const XML::Node &node, bool missingIsImage)
{
    if (node.node()->type != XML_ELEMENT_NODE) return false;
    XML::Attribute type(node, "type");
    // The caller decides about a missing type: an enclosure without one is passed over, a Media
    // RSS content element without one counts as an image.
    if (type.value() == nullptr) return missingIsImage;
    return std::strncmp(type.value(), "image/", 6) == 0;
}

/// The title, link and description elements of a channel or an item; false for any other child.
template <typename Target> bool textField(const XML::Node &child, Target &target)
{
    // A repeated element overwrites the earlier text, so the last title, link or description wins.
    if (named(child, "title"))
        target.title = child.textContent();
    else if (named(child, "link"))
        target.link = child.textContent();
    else if (named(child, "description"))
        target.description = child.textContent();
    else
        return false;
    return true;
}

} // namespace

Image::Image(const XML::Node &node)
{
    if (node.node() == nullptr || node.node()->type != XML_ELEMENT_NODE) return;
    if (std::strcmp(node.name(), "enclosure") == 0)
    {
        type = node["type"];
        url = node["url"];
        // stoul turns "1024" into 1024 and throws on an empty string. The exception leaves through
        // Item and Document, so no partly read feed reaches the caller.
        size = std::stoul(node["length"]);
    }
    else if (std::strcmp(node.name(), "content") == 0 && media(node))
    {
        type = node["type"];
        url = node["url"];
        const std::string fileSize = node["fileSize"];
        if (!fileSize.empty()) size = std::stoul(fileSize);
    }
}

Item::Item(const XML::Node &node)
{
    for (xmlNode *child = node.node()->children; child != nullptr; child = child->next)
    {
        const XML::Node current(child);
        if (child->type != XML_ELEMENT_NODE) continue;
        // Only children without a namespace may fill the text fields; a Media RSS title therefore
        // cannot replace the item's own.
        if (child->ns == nullptr)
        {
            if (textField(current, *this)) continue;
            if (named(current, "enclosure") && imageType(current, false)) image = Image(current);
        }
        else if (media(current))
        {
            // Each match replaces the image found before: an enclosure followed by a matching
            // content element ends with the content's image.
            if (named(current, "content") && imageType(current, true))
                image = Image(current);
            else if (named(current, "group"))
                for (xmlNode *entry = child->children; entry != nullptr; entry = entry->next)
                {
                    const XML::Node content(entry);
                    if (named(content, "content") && media(content) && imageType(content, true))
                    {
                        image = Image(content);
                        // Within a group the first image wins. The break leaves only the group, so
                        // a later sibling can still replace it.
                        break;
                    }
                }
        }
    }
}

Document::Document(const char *data, unsigned long size)
{
    // libxml2 takes an int: a longer text is no feed this reader takes.
    if (size > static_cast<unsigned long>(INT_MAX)) return;
    XML::initialize();
    // The handle frees the tree on every way out, including an exception from an Item.
    const XML::Document document(XML::xmlReadMemory(data, static_cast<int>(size), nullptr, nullptr, options));
    if (document.document() == nullptr) return;
    for (xmlNode *top = document.document()->children; top != nullptr; top = top->next)
    {
        const XML::Node rss(top);
        if (!named(rss, "rss")) continue;
        XML::Attribute version(rss, "version");
        if (version.value() == nullptr || std::strcmp(version.value(), "2.0") != 0) continue;
        xmlNode *channel = top->children;
        while (channel != nullptr && !named(XML::Node(channel), "channel"))
            channel = channel->next;
        if (channel == nullptr) return;
        for (xmlNode *child = channel->children; child != nullptr; child = child->next)
        {
            // The channel does not look at namespaces: an Atom link replaces the channel's own.
            const XML::Node current(child);
            if (!textField(current, *this) && named(current, "item")) items.emplace_back(current);
        }
        return;
    }
}

} // namespace Norvander::RSS
