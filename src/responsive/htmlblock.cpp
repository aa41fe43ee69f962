#include "responsive/htmlblock.h"

#include "html/element.h"
#include "responsive/domlink.h"
#include "responsive/mime.h"
#include "responsive/modifier.h"
#include "responsive/resources.h"

#include <cstring>
#include <functional>
#include <stdexcept>

namespace Norvander::Responsive
{

namespace
{

bool isImage(const HyperText::NodeWrapper &node)
{
    if (!node.valid()) return false;
    const char *name = node.name();
    return name != nullptr && strcmp(name, "img") == 0;
}

} // namespace

HtmlBlock::ReadOnly::ReadOnly(const Version &version, const JSON::Value &json)
    : settings(version, json.get("rewrite").get("links")), font(&version, json.get("font")),
      url(version, json.get("url")), content(json.contains("content") || json.contains("source"))
{
}

HtmlBlock::HtmlBlock(const std::shared_ptr<const Context> &context, const JSON::Value &json)
    : Block(context, json), _html(std::make_shared<const ReadOnly>(version(), json)),
      _content(version(), json.contains("content") ? json.get("content") : json.get("source"))
{
}

HtmlBlock::HtmlBlock(const HtmlBlock &other, const Tessarin::Data *data, Tree tree)
    : Block(other, data), _html(other._html), _content(other._content), _tree(std::move(tree))
{
}

HtmlBlock::Tree HtmlBlock::wrap(const std::string &html) const
{
    try
    {
        if (version().number() <= 23)
        {
            if (html.empty()) return {};
            auto tree = std::make_shared<HyperText::DomDocumentWrapper>(html);
            if (tree->document().node() == nullptr) return {};
            return tree;
        }
        return std::make_shared<HyperText::MyHtmlFragmentWrapper>(html);
    }
    catch (...)
    {
        return {};
    }
}

const HtmlBlock::Tree &HtmlBlock::document() const
{
    if (!_tree) _tree = wrap(_content.process(data(), true));
    return _tree;
}

JSON::Value HtmlBlock::json() const
{
    JSON::Value json = Element::json().clone(true);
    std::string url = _html->url.process(data(), true);
    if (!url.empty())
        json.set("url", JSON::Value(url));
    else if (const Tree &tree = document())
        json.set("content", JSON::Value(tree->html()));
    return json;
}

Element::Pointer HtmlBlock::modifyImage(ImageModifier &modifier) const
{
    if (!document()) return {};
    Tree copy(_tree->clone());
    bool changed = false;
    copy->traverse(
        [&](HyperText::NodeWrapper &node)
        {
            if (!isImage(node)) return true;
            DomImage impl(node);
            Image image(&impl);
            if (image) modifier.replaceImage(image);
            changed = changed || impl.changed();
            return true;
        });
    if (!changed) return {};
    return std::make_shared<HtmlBlock>(*this, data(), std::move(copy));
}

Element::Pointer HtmlBlock::modifyLink(LinkModifier &modifier) const
{
    if (!document()) return {};
    Tree copy(_tree->clone());
    // Inner HTML of a comment that does not parse stays as it is.
    if (rewriteLinks(*copy, modifier, [this](const std::string &text) { return wrap(text); }) == 0) return {};
    return std::make_shared<HtmlBlock>(*this, data(), std::move(copy));
}

std::shared_ptr<const Generator> HtmlBlock::prepare(Resources *resources, unsigned flags) const
{
    const Tree &tree = document();
    // Embedding rewrites the sources, which the block's own tree keeps for the next rendering.
    Tree used = tree && (flags & Flags::embedImages) ? Tree(tree->clone()) : tree;
    auto generator = std::make_shared<HtmlGenerator>(this, flags, std::move(used));
    std::string url = _html->url.process(data(), flags & Flags::ignoreErrors);
    if (_html->content)
    {
        generator->fetchImages(resources);
    }
    else if (!url.empty())
    {
        // The generator lives in the callback until the download is answered, which is before the page.
        resources->raw(url.c_str(),
                       [this, generator, url, resources](const std::shared_ptr<const Resource> &resource)
                       {
                           if (!resource) throw std::runtime_error("HTML: Unable to retrieve content " + url);
                           const char *text = resource->data();
                           generator->tree(wrap(text != nullptr ? std::string(text, strnlen(text, resource->size()))
                                                                : std::string()));
                           generator->fetchImages(resources);
                       });
    }
    return generator;
}

Element::Pointer HtmlBlock::personalize(const Tessarin::Data *data) const
{
    return std::make_shared<HtmlBlock>(*this, data, Tree());
}

int HtmlBlock::images() const
{
    if (!document()) return 0;
    int count = 0;
    _tree->traverse(
        [&count](HyperText::NodeWrapper &node)
        {
            if (isImage(node)) ++count;
            return true;
        });
    return count;
}

bool HtmlBlock::compile(bool quiet) const
{
    return _content.compile(quiet) && _html->url.compile(quiet);
}

HtmlBlock::HtmlGenerator::HtmlGenerator(const HtmlBlock *block, unsigned flags, Tree tree)
    : BlockGenerator(block, flags), _tree(std::move(tree))
{
}

void HtmlBlock::HtmlGenerator::parsed() const
{
    if (_tree) return;
    throw std::runtime_error("HTML: Unable to parse HTML content: " +
                             html().content().process(html().data(), flags() & Flags::ignoreErrors));
}

void HtmlBlock::HtmlGenerator::fetchImages(Resources *resources)
{
    if (!(flags() & Flags::embedImages)) return;
    parsed();
    _tree->traverse(
        [&](HyperText::NodeWrapper &node)
        {
            if (!isImage(node)) return true;
            const char *value = node.attribute("src");
            std::string src = value != nullptr ? value : "";
            Mime::ContentID id(static_cast<unsigned long>(std::hash<std::string>()(src)));
            // The callback may run at once, before the source is rewritten; it touches only the list.
            resources->image(src.c_str(),
                             [images = _images, id, src](const std::shared_ptr<const Resource> &resource)
                             {
                                 if (!resource) throw std::runtime_error("HTML: Unable to retrieve image " + src);
                                 images->emplace_back(id, resource);
                             });
            node.attribute("src", id.cid());
            return true;
        });
}

void HtmlBlock::HtmlGenerator::prepare(MIME &mime) const
{
    for (const auto &[id, resource] : *_images)
        mime.embedOnce(id, *resource);
}

void HtmlBlock::HtmlGenerator::generate(Html::Dom::Element &cell) const
{
    parsed();
    html().htmlReadOnly().font.css(cell);
    if (html().version().number() <= 14)
    {
        cell.css("padding-left", "10px");
        cell.css("padding-right", "10px");
    }
    _tree->traverse(
        [&cell](HyperText::NodeWrapper &node)
        {
            node.copyTo(cell);
            return false;
        });
}

} // namespace Norvander::Responsive
