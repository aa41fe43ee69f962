#pragma once
#include "html/document.h"

#include <string>

namespace Norvander::Html::Dom
{

/*
 * The inner HTML of a conditional comment ("[if mso]>...<![endif]") as a
 * fragment document of its own. When the handle goes, the inner document is
 * written back between the comment's condition and its endif marker, so
 * changes to the inner tree reach the comment. The comment node must outlive
 * the handle.
 */
class MSComment : public Document
{
public:
    /// Throws std::bad_cast for a node that is not a comment and "Not a conditonal comment" for one that lacks
    /// "<![endif" or "]>".
    explicit MSComment(const Node &node);
    MSComment(const MSComment &) = delete;
    MSComment &operator=(const MSComment &) = delete;
    ~MSComment() override;

private:
    MSComment(const std::string &inner, const Node &node);

    Comment _comment;
};

} // namespace Norvander::Html::Dom
