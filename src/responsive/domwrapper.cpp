/*
 * Implements the node and document wrappers over libxml2 trees, and the reading and replacing of
 * HTML inside conditional comments. Traversal gives the callback a short-lived DomNodeWrapper for
 * each node visited. msContent and replaceMSContent both rely on msBounds, so they agree on which
 * part of a comment is its HTML.
 */
#include "responsive/hypertext.h"

#include "html/xmlstring.h"

#include <memory>

namespace Norvander::Responsive::HyperText
{

bool NodeWrapper::msBounds(const std::string &text, size_t &start, size_t &end) const
{
    end = text.find(endifMarker);
    if (end == std::string::npos || text.find(conditionMarker) == std::string::npos) return false;
    // The condition is taken before the first end marker only, so text after it is never repeated.
    size_t condition = text.rfind(conditionMarker, end);
    // With a condition marker only after the end marker, the content starts at 0. Otherwise it
    // starts just past the marker: one of 5 characters at 10 gives 15.
    start = condition == std::string::npos ? 0 : condition + conditionMarker.size();
    // rfind limits where a match begins, not where it finishes, so a marker may run past end.
    // Without this, end - start would wrap around.
    if (start > end) start = end;
    return true;
}

bool NodeWrapper::msContent(std::string &inner) const
{
    if (!isComment()) return false;
    std::string text = content();
    size_t start, end;
    if (!msBounds(text, start, end)) return false;
    inner = text.substr(start, end - start);
    return true;
}

void NodeWrapper::replaceMSContent(const std::string &html)
{
    std::string text = content();
    size_t start, end;
    if (!msBounds(text, start, end)) return;
    // Bounds are taken from the current content, so both markers and the text outside them are
    // kept.
    content(text.substr(0, start) + html + text.substr(end));
}

namespace
{

using XmlText = std::unique_ptr<XML::xmlChar, void (*)(void *)>;

XmlText owned(XML::xmlChar *text)
{
    return XmlText(text, XML::free);
}

} // namespace

void DomNodeWrapper::copyTo(Html::Dom::Node &parent) const
{
    if (_node.node() == nullptr || parent.node() == nullptr) return;
    XML::xmlNode *copy = XML::xmlCopyNode(_node.node(), 1);
    // The deep copy belongs to the parent once added; it is freed here only when adding fails.
    if (copy != nullptr && XML::xmlAddChild(parent.node(), copy) == nullptr) XML::xmlFreeNode(copy);
}

const char *DomNodeWrapper::name() const
{
    return _node.node() != nullptr ? reinterpret_cast<const char *>(_node.node()->name) : nullptr;
}

std::string DomNodeWrapper::content() const
{
    if (_node.node() == nullptr) return {};
    XmlText text = owned(XML::xmlNodeGetContent(_node.node()));
    return text ? std::string(reinterpret_cast<const char *>(text.get())) : std::string();
}

void DomNodeWrapper::content(const std::string &text)
{
    if (_node.node() != nullptr) XML::xmlNodeSetContent(_node.node(), Html::Dom::xmlString(text.c_str()));
}

const char *DomNodeWrapper::attribute(const char *name) const
{
    if (_node.node() == nullptr) return nullptr;
    // The looked-up attribute is kept in _attributes, so the returned text does not go away with a
    // temporary.
    return _attributes.emplace_back(_node, name).value();
}

void DomNodeWrapper::set(const char *name, const char *value) const
{
    if (_node.node() == nullptr) return;
    if (value != nullptr)
    {
        Html::Dom::Node(_node.node()).attribute(name, value);
        return;
    }
    // A null value removes the attribute, and does nothing when it is absent.
    if (XML::xmlAttr *present = XML::xmlHasProp(_node.node(), Html::Dom::xmlString(name))) XML::xmlRemoveProp(present);
}

void DomNodeWrapper::attributes(const AttributeCallback &callback) const
{
    if (_node.node() == nullptr || _node.node()->type != XML_ELEMENT_NODE) return;
    for (XML::xmlAttr *attribute = _node.node()->properties; attribute != nullptr;)
    {
        // Read first: the callback may change the attributes.
        XML::xmlAttr *next = attribute->next;
        // This copy is freed after each round, so a callback must copy any value it wants to keep.
        // It may remove the attribute it is given, but not the following one, which next already
        // points to.
        XmlText value = owned(XML::xmlGetProp(_node.node(), attribute->name));
        callback(reinterpret_cast<const char *>(attribute->name), reinterpret_cast<const char *>(value.get()));
        attribute = next;
    }
}

bool DomNodeWrapper::isComment() const
{
    return _node.node() != nullptr && _node.node()->type == XML_COMMENT_NODE;
}

DomDocumentWrapper::DomDocumentWrapper(const std::string &text) : _document(text.data(), text.size(), "utf-8", false) {}

void DomDocumentWrapper::traverse(const Callback &callback)
{
    if (_document.node() == nullptr) return;
    auto descend = [&callback](Html::Dom::Node &node)
    {
        DomNodeWrapper wrapper(node);
        return callback(wrapper);
    };
    for (XML::xmlNode *child = _document.node()->children; child != nullptr;)
    {
        Html::Dom::Node node(child);
        // The top-level node is offered first; a false answer skips everything below it.
        if (descend(node)) node.traverse(descend);
        // Read after the callback, so a callback must not free or unlink the top-level node it is
        // visiting.
        child = child->next;
    }
}

DocumentWrapper *DomDocumentWrapper::clone() const
{
    // The copy is recursive, so changes to the clone do not reach this tree. The caller owns the
    // returned wrapper.
    XML::xmlDoc *copy = _document.doc() != nullptr ? XML::xmlCopyDoc(_document.doc(), 1) : nullptr;
    return new DomDocumentWrapper(Html::Dom::Document::adopt(copy));
}

} // namespace Norvander::Responsive::HyperText
