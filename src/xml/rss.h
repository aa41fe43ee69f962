#pragma once
/*
 * RSS 2.0 feeds read into plain values: the first channel's title, link and
 * description and its items, each with at most one image from its enclosures
 * or Media RSS elements. Everything is parsed in the constructor; the values
 * hold no libxml2 memory and may go to any thread. Texts are as libxml2
 * serialises text ("&amp;" for an ampersand): callers that want plain text
 * decode them. Options 2144 (silent, no network, no entity substitution, no
 * DTD loading): entities and DTDs that a feed names are never read.
 */
#include <string>
#include <vector>

namespace Norvander::XML
{
class Node;
}

namespace Norvander::RSS
{

/// The namespace name of Media RSS elements, compared exactly.
extern const char *const mediaNamespace;

struct Image
{
    Image() = default;
    /// From an "enclosure" or a Media RSS "content" element; any other element gives an empty image. Throws
    /// std::invalid_argument or std::out_of_range ("stoul") for an enclosure "length" (or a present "fileSize")
    /// that does not read as a number.
    explicit Image(const XML::Node &node);

    std::string type;
    std::string url;
    unsigned long size = 0;
};

struct Item
{
    Item() = default;
    explicit Item(const XML::Node &node);

    std::string title;
    std::string link;
    std::string description;
    Image image;
};

class Document
{
public:
    /// Text that is no RSS 2.0 feed gives an empty document; an unreadable image size throws (see Image).
    Document(const char *data, unsigned long size);
    virtual ~Document() = default;

    std::string title;
    std::string link;
    std::string description;
    std::vector<Item> items;
};

} // namespace Norvander::RSS
