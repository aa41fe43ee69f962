#pragma once
/*
 * Raw HTML of responsive documents is parsed by libxml2 (older document
 * versions) or by the source-preserving myhtml wrapper (newer ones). These
 * wrappers hide which: a DocumentWrapper holds one parsed piece of HTML, walks
 * it handing each node to the caller as a NodeWrapper, writes it back out and
 * copies itself, so link and image rewriting and the generators work the same
 * way on either tree.
 *
 * Node wrappers live on the stack of one walk step and are valid only during the
 * callback that receives them. Values returned by attribute(name) stay valid
 * until the node wrapper goes. A document and its wrappers belong to one thread
 * at a time.
 *
 * `Norvander::Responsive::HyperText`, one interface over raw HTML parsed by either parser, on the thread that holds
 * the document: `NodeWrapper` with the conditional-comment markers, `DomNodeWrapper` over `Html::Dom` nodes and
 * `MyHtmlNodeWrapper` over `MyHTML` nodes (values read by `attribute(name)` live as long as the wrapper; `copyTo`
 * into an `Html::Dom` tree), `DocumentWrapper` with `DomDocumentWrapper` (libxml2 fragment, `content()` as its
 * HTML, `xmlCopyDoc` clones) and `MyHtmlDocumentWrapper`/`MyHtmlFragmentWrapper` (`source()` as HTML, clones parsed
 * again from it).
 *
 * It links: html.
 */
#include "html/dom.h"
#include "html/myhtml.h"

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>

namespace Norvander::Responsive::HyperText
{

class NodeWrapper
{
public:
    /// Where the closing part of a conditional comment starts, and where its opening condition ends.
    const std::string_view endifMarker = "<![endif";
    const std::string_view conditionMarker = "]>";

    using AttributeCallback = std::function<void(const char *name, const char *value)>;

    NodeWrapper() = default;
    NodeWrapper(const NodeWrapper &) = delete;
    NodeWrapper &operator=(const NodeWrapper &) = delete;
    virtual ~NodeWrapper() = default;

    virtual bool valid() const = 0;
    /// Appends a copy of the node and its subtree to an element of an HTML document tree.
    virtual void copyTo(Html::Dom::Node &parent) const = 0;
    virtual const char *name() const = 0;
    virtual std::string content() const = 0;
    virtual void content(const std::string &text) = 0;
    virtual const char *attribute(const char *name) const = 0;
    /// Sets an attribute; a null value removes it.
    virtual void attribute(const char *name, const char *value) = 0;
    virtual void attribute(const char *name, const std::string &value) = 0;
    virtual void attribute(const char *name, const char *value) const = 0;
    virtual void attributes(const AttributeCallback &callback) const = 0;
    virtual void removeAttribute(const char *name) = 0;
    virtual bool isComment() const = 0;

    /// The HTML between the condition and the end marker of a conditional comment (the condition is the last "]>"
    /// before the first "<![endif"); false for a node that is no such comment.
    bool msContent(std::string &inner) const;
    /// Puts new HTML between the condition and the end marker, both kept as they were.
    void replaceMSContent(const std::string &html);

private:
    /// Where the inner HTML starts and ends; false without both markers.
    bool msBounds(const std::string &text, size_t &start, size_t &end) const;
};

class DomNodeWrapper : public NodeWrapper
{
public:
    explicit DomNodeWrapper(const Html::Dom::Node &node) : _node(node) {}

    bool valid() const override { return _node.node() != nullptr; }
    void copyTo(Html::Dom::Node &parent) const override;
    const char *name() const override;
    std::string content() const override;
    void content(const std::string &text) override;
    const char *attribute(const char *name) const override;
    void attribute(const char *name, const char *value) override { set(name, value); }
    void attribute(const char *name, const std::string &value) override { set(name, value.c_str()); }
    void attribute(const char *name, const char *value) const override { set(name, value); }
    void attributes(const AttributeCallback &callback) const override;
    void removeAttribute(const char *name) override { set(name, nullptr); }
    bool isComment() const override;

private:
    void set(const char *name, const char *value) const;

    const Html::Dom::Node &_node;
    mutable std::list<Html::Dom::Attribute> _attributes;
};

class MyHtmlNodeWrapper : public NodeWrapper
{
public:
    explicit MyHtmlNodeWrapper(const MyHTML::Node &node) : _node(node) {}

    bool valid() const override { return _node.valid(); }
    void copyTo(Html::Dom::Node &parent) const override;
    const char *name() const override { return _node.name(); }
    std::string content() const override;
    void content(const std::string &text) override { _node.setNodeValue(text); }
    const char *attribute(const char *name) const override;
    void attribute(const char *name, const char *value) override { set(name, value); }
    void attribute(const char *name, const std::string &value) override { set(name, value.c_str()); }
    void attribute(const char *name, const char *value) const override { set(name, value); }
    void attributes(const AttributeCallback &callback) const override;
    void removeAttribute(const char *name) override { set(name, nullptr); }
    bool isComment() const override { return _node.tagId() == MyHTML_TAG__COMMENT; }

private:
    void set(const char *name, const char *value) const;

    const MyHTML::Node &_node;
    mutable std::list<MyHTML::Attribute> _attributes;
};

class DocumentWrapper
{
public:
    using Callback = std::function<bool(NodeWrapper &)>;

    DocumentWrapper() = default;
    DocumentWrapper(const DocumentWrapper &) = delete;
    DocumentWrapper &operator=(const DocumentWrapper &) = delete;
    virtual ~DocumentWrapper() = default;

    /// Walks the nodes depth first; the callback returns true to have a node's children walked.
    virtual void traverse(const Callback &callback) = 0;
    virtual std::string html() const = 0;
    /// A new wrapper of the same kind, owned by the caller.
    virtual DocumentWrapper *clone() const = 0;
};

class DomDocumentWrapper : public DocumentWrapper
{
public:
    /// The text parsed by libxml2 as a UTF-8 fragment (no implied html and body).
    explicit DomDocumentWrapper(const std::string &text);
    explicit DomDocumentWrapper(Html::Dom::Document &&document) : _document(std::move(document)) {}

    const Html::Dom::Document &document() const { return _document; }

    void traverse(const Callback &callback) override;
    std::string html() const override { return _document.content(); }
    DocumentWrapper *clone() const override;

private:
    Html::Dom::Document _document;
};

/// The two myhtml wrappers, over a Document or a Fragment container.
template <class Container> class MyHtmlWrapper : public DocumentWrapper
{
public:
    explicit MyHtmlWrapper(const std::string &text) : _container(text) {}

    const Container &container() const { return _container; }

    void traverse(const Callback &callback) override
    {
        _container.traverse(
            [&callback](MyHTML::Node &node)
            {
                MyHtmlNodeWrapper wrapper(node);
                return callback(wrapper);
            });
    }
    std::string html() const override { return _container.source(); }
    DocumentWrapper *clone() const override { return new MyHtmlWrapper(_container.source()); }

private:
    Container _container;
};

using MyHtmlDocumentWrapper = MyHtmlWrapper<MyHTML::Document>;
using MyHtmlFragmentWrapper = MyHtmlWrapper<MyHTML::Fragment>;

} // namespace Norvander::Responsive::HyperText
