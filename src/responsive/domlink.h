#pragma once
#include "responsive/hypertext.h"
#include "responsive/modifier.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace Norvander::Responsive
{

/// An "a" element of HTML content as a link; records whether anything wrote to it.
class DomLink : public LinkImpl
{
public:
    explicit DomLink(HyperText::NodeWrapper &node) : _node(node) {}

    const char *url() const override { return _node.attribute("href"); }
    void url(const char *text) override { attribute("href", text); }
    const char *attribute(const char *name) const override { return _node.attribute(name); }
    void attribute(const char *name, const char *value) override;
    void removeAttribute(const char *name) override;
    void attributes(const std::function<void(const char *, const char *)> &callback) const override
    {
        _node.attributes(callback);
    }

    bool changed() const { return _changed; }

private:
    HyperText::NodeWrapper &_node;
    bool _changed = false;
};

/// An "img" element of HTML content as an image; removing an attribute sets it to null.
class DomImage : public ImageImpl
{
public:
    explicit DomImage(HyperText::NodeWrapper &node) : _node(node) {}

    const char *attribute(const char *name) const override { return _node.attribute(name); }
    void attribute(const char *name, const char *value) override;
    void removeAttribute(const char *name) override { attribute(name, nullptr); }

    bool changed() const { return _changed; }

private:
    HyperText::NodeWrapper &_node;
    bool _changed = false;
};

/**
 * A node walk that offers every rewritable "a" element to a link modifier and
 * counts the links that changed. It descends everywhere. Lives on the stack of
 * one modification.
 */
class WrappedLinkModifier
{
public:
    explicit WrappedLinkModifier(LinkModifier &modifier) : _modifier(&modifier) {}
    virtual ~WrappedLinkModifier() = default;

    bool operator()(HyperText::NodeWrapper &node);

    size_t changed() const { return _changed; }

private:
    LinkModifier *_modifier;
    size_t _changed = 0;
};

/// Offers every link of the tree to the modifier, those inside conditional comments too (their inner HTML parsed by
/// `wrap`; a comment whose HTML does not parse, or whose links stay, keeps its text); the number of links changed.
size_t rewriteLinks(HyperText::DocumentWrapper &tree, LinkModifier &modifier,
                    const std::function<std::shared_ptr<HyperText::DocumentWrapper>(const std::string &)> &wrap);

} // namespace Norvander::Responsive
