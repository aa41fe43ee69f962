#pragma once
/*
 * Walk predicates over the HTML of a message (Html::Dom::Node::traverse): the
 * link and image visitors hand every "a" or "img" element to a callback and do
 * not descend into it; the comment visitor runs a link visitor over the HTML
 * that a conditional comment ("[if mso]>...<![endif]") holds, and writes the
 * callback's changes back into the comment's text.
 */
#include "html/node.h"

#include <functional>

namespace Norvander::Mail
{

class LinkProcessor
{
public:
    using Callback = std::function<void(Html::Dom::Node &)>;

    explicit LinkProcessor(const Callback &callback) : callback(callback) {}
    virtual ~LinkProcessor() = default;

    /// False for an "a" element (any case), after the callback has seen it; true for every other node.
    bool operator()(Html::Dom::Node &node) const;

protected:
    LinkProcessor(const Callback &callback, const char *name) : callback(callback), name(name) {}

private:
    Callback callback;
    const char *name = "a";
};

class ImageProcessor : public LinkProcessor
{
public:
    explicit ImageProcessor(const Callback &callback) : LinkProcessor(callback, "img") {}
};

class CommentProcessor
{
public:
    explicit CommentProcessor(const LinkProcessor *links) : links(links) {}
    virtual ~CommentProcessor() = default;

    /// Always true; a comment that is no conditional comment, or whose HTML does not parse, is left as it is.
    bool operator()(Html::Dom::Node &node) const;

private:
    const LinkProcessor *links;
};

} // namespace Norvander::Mail
