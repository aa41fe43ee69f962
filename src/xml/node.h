#pragma once
/*
 * Small handles over libxml2's own document tree, for readers that take a
 * parsed tree apart (the RSS reader, the DMARC policy). A Node never frees its
 * node; an Attribute owns one value string, a Document its tree unless
 * borrowed. One thread per tree; no handle may outlive its document.
 *
 * XML reading (namespace `Norvander::XML`) on the caller's thread, no tree kept: `Sax::parseFile`/`parseData` feed
 * libxml2's push parser 1024 bytes at a time (options 2144: silent, no network, no entity substitution, no DTD
 * loading, so entities and DTDs that input names are never read) and drive a stack of `SaxHandler`s
 * (`SaxBufferedHandler` joins each run of text through `SaxCharBuffer`; a handler that returns null skips its
 * element); an exception from a handler is held, the parser stopped and the exception rethrown after libxml2
 * returns, never unwound through it; `SaxInitializer` counts the parses under a mutex and never cleans libxml2 up
 * (other threads use it outside the count); `Node` (attributes, `textContent` as libxml2 serialises text,
 * `traverse`), `Attribute`, `Document` over libxml2's tree; `Norvander::RSS::Document`, `Item`, `Image`: the first
 * channel of an RSS 2.0 feed and its items' images from enclosures and Media RSS, as plain values. libxml2 only
 * through `dynamic`.
 *
 * It links: dynamic.
 */
#include "dynamic/xml.h"

#include <functional>
#include <string>

namespace Norvander::XML
{

class Node
{
public:
    explicit Node(xmlNode *node = nullptr) : _node(node) {}
    Node(const Node &) = default;
    Node &operator=(const Node &) = default;
    virtual ~Node() = default;

    /// The libxml2 node, open for reading its kind, name, namespace and links; null for an empty handle.
    xmlNode *node() const { return _node; }
    /// The node's name, or null.
    const char *name() const;
    /// The node's namespace name, or null when it has none.
    const char *ns() const;

    /// The attribute's value; empty when missing or empty.
    std::string operator[](const char *name) const;
    /// The text nodes below, each as libxml2 serialises text ("&amp;", "&lt;", "&gt;"), joined; CDATA
    /// sections, entity references, comments and processing instructions give nothing.
    std::string textContent() const;
    /// Depth first below this node, in document order; the callback says whether to walk the given node's
    /// children. An empty callback throws std::bad_function_call when first needed.
    void traverse(const std::function<bool(Node &)> &callback) const;

protected:
    xmlNode *_node;
};

/// One attribute value as libxml2 allocated it, released with the handle.
class Attribute
{
public:
    Attribute(const Node &node, const char *name);
    Attribute(const Attribute &) = delete;
    Attribute &operator=(const Attribute &) = delete;
    virtual ~Attribute();

    /// Null when the node has no such attribute.
    const char *value() const { return reinterpret_cast<const char *>(_value); }

private:
    xmlChar *_value;
};

/// A libxml2 document, freed with the handle unless borrowed.
class Document
{
public:
    explicit Document(xmlDoc *document, bool borrowed = false) : _document(document), _borrowed(borrowed) {}
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;
    virtual ~Document();

    xmlDoc *document() const { return _document; }

private:
    xmlDoc *_document;
    bool _borrowed;
};

} // namespace Norvander::XML
