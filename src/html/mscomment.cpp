#include "html/mscomment.h"

#include <memory>
#include <stdexcept>
#include <typeinfo>

namespace Norvander::Html::Dom
{

namespace
{

std::string contentOf(XML::xmlNode *node)
{
    std::unique_ptr<XML::xmlChar, void (*)(void *)> content(XML::xmlNodeGetContent(node), XML::free);
    return content ? std::string(reinterpret_cast<const char *>(content.get())) : std::string();
}

// Tested before the inner document is parsed, so a refused comment costs no parse.
std::string innerHtml(const Node &node)
{
    if (node.node() == nullptr || node.node()->type != XML_COMMENT_NODE) throw std::bad_cast();
    std::string content = contentOf(node.node());
    size_t endif = content.find("<![endif");
    if (endif == std::string::npos || content.find("]>") == std::string::npos)
        throw std::runtime_error("Not a conditonal comment");
    content.resize(endif);
    size_t condition = content.rfind("]>");
    return condition == std::string::npos ? content : content.substr(condition + 2);
}

} // namespace

MSComment::MSComment(const Node &node) : MSComment(innerHtml(node), node) {}

MSComment::MSComment(const std::string &inner, const Node &node)
    : Document(inner.data(), inner.size(), "utf-8", false), _comment(node)
{
    // An empty inner HTML gives a new document, which carries a document type: written back, it would land
    // inside the comment.
    XML::xmlDoc *document = doc();
    if (::xmlDtd *type = document->intSubset; type != nullptr && inner.empty())
    {
        auto *typeNode = reinterpret_cast<XML::xmlNode *>(type);
        document->children = typeNode->next;
        if (document->last == typeNode) document->last = typeNode->prev;
        if (typeNode->next != nullptr) typeNode->next->prev = nullptr;
        document->intSubset = nullptr;
        typeNode->parent = typeNode->next = typeNode->prev = nullptr;
        XML::xmlFreeNode(typeNode);
    }
}

MSComment::~MSComment()
{
    if (doc() == nullptr) return;
    try
    {
        std::string content = contentOf(_comment.node());
        size_t condition = content.rfind("]>");
        size_t endif = content.find("<![endif");
        std::string text = condition == std::string::npos ? std::string() : content.substr(0, condition + 2);
        text += html(false);
        if (endif != std::string::npos) text.append(content, endif);
        XML::xmlNodeSetContent(_comment.node(), reinterpret_cast<const XML::xmlChar *>(text.c_str()));
    }
    catch (const std::exception &)
    {
        // Out of memory while serialising: the comment keeps its old content.
    }
}

} // namespace Norvander::Html::Dom
