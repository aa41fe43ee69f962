#pragma once
#include "foundation/json/value.h"

#include <cstring>
#include <functional>

namespace Norvander::Responsive
{

/**
 * What a document copy is passed through to rewrite its blocks, images or links.
 * The kind tests let one object be several modifiers at once over one virtual
 * `Modifier` base; users test a kind and then cast to it.
 */
class Modifier
{
public:
    virtual ~Modifier() = default;
    virtual bool isBlockModifier() const { return false; }
    virtual bool isImageModifier() const { return false; }
    virtual bool isLinkModifier() const { return false; }
};

class Image;
class Link;

class BlockModifier : public virtual Modifier
{
public:
    bool isBlockModifier() const override { return true; }
    /// The JSON of the block that replaces the one given.
    virtual JSON::Value replaceBlock(const JSON::Value &block) = 0;
};

class ImageModifier : public virtual Modifier
{
public:
    bool isImageModifier() const override { return true; }
    virtual void replaceImage(Image &image) = 0;
};

class LinkModifier : public virtual Modifier
{
public:
    bool isLinkModifier() const override { return true; }
    virtual void replaceLink(Link &link) = 0;
};

/// Where a link really lives (an HTML node, a block's JSON). Texts returned stay valid until the next change.
class LinkImpl
{
public:
    virtual ~LinkImpl() = default;
    virtual const char *url() const = 0;
    virtual void url(const char *text) = 0;
    virtual const char *attribute(const char *name) const = 0;
    virtual void attribute(const char *name, const char *value) = 0;
    virtual void removeAttribute(const char *name) = 0;
    virtual void attributes(const std::function<void(const char *name, const char *value)> &callback) const = 0;
};

/// A link offered to a modifier; lives on the stack of one modification step.
class Link
{
public:
    Link(LinkImpl *impl, const char *label) : _impl(impl), _label(label) {}
    virtual ~Link() = default;

    const char *url() const { return _impl->url(); }
    void url(const char *text) { _impl->url(text); }
    const char *label() const { return _label; }
    const char *attribute(const char *name) const { return _impl->attribute(name); }
    void attribute(const char *name, const char *value) { _impl->attribute(name, value); }
    void removeAttribute(const char *name) { _impl->removeAttribute(name); }
    void attributes(const std::function<void(const char *, const char *)> &callback) const
    {
        _impl->attributes(callback);
    }

    /// False for no address, an empty one, a fragment of the page and a "mailto:" address: those are never rewritten.
    explicit operator bool() const
    {
        const char *text = url();
        return text != nullptr && *text != '\0' && *text != '#' && strncmp(text, "mailto:", 7) != 0;
    }

private:
    LinkImpl *_impl;
    const char *_label;
};

class ImageImpl
{
public:
    virtual ~ImageImpl() = default;
    virtual const char *attribute(const char *name) const = 0;
    virtual void attribute(const char *name, const char *value) = 0;
    virtual void removeAttribute(const char *name) = 0;
};

/// An image offered to a modifier; lives on the stack of one modification step.
class Image
{
public:
    explicit Image(ImageImpl *impl) : _impl(impl) {}
    virtual ~Image() = default;

    explicit operator bool() const { return true; }
    const char *attribute(const char *name) const { return _impl->attribute(name); }
    void attribute(const char *name, const char *value) { _impl->attribute(name, value); }
    void removeAttribute(const char *name) { _impl->removeAttribute(name); }

private:
    ImageImpl *_impl;
};

} // namespace Norvander::Responsive
