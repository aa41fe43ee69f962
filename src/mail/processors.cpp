#include "mail/processors.h"

#include "html/mscomment.h"

#include <cstring>
#include <optional>
#include <strings.h>

namespace Norvander::Mail
{

bool LinkProcessor::operator()(Html::Dom::Node &node) const
{
    const XML::xmlNode *raw = node.node();
    if (raw == nullptr || raw->name == nullptr || strcasecmp(reinterpret_cast<const char *>(raw->name), name) != 0)
        return true;
    callback(node);
    return false;
}

bool CommentProcessor::operator()(Html::Dom::Node &node) const
{
    const XML::xmlNode *raw = node.node();
    if (raw == nullptr || raw->type != XML_COMMENT_NODE || raw->content == nullptr) return true;
    // the markers are looked for here first, so that a plain comment costs no exception
    const char *text = reinterpret_cast<const char *>(raw->content);
    if (strstr(text, "<![endif") == nullptr || strstr(text, "]>") == nullptr) return true;
    std::optional<Html::Dom::MSComment> inner;
    try
    {
        inner.emplace(node);
    }
    catch (const std::exception &)
    {
        // not a conditional comment after all, or its HTML does not parse: left untouched
        return true;
    }
    // what the callback throws is the caller's; the inner HTML goes back into the comment either way
    inner->traverse([this](Html::Dom::Node &child) { return (*links)(child); });
    return true;
}

} // namespace Norvander::Mail
