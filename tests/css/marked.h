#pragma once
#include "html/document.h"
#include "html/node.h"

namespace CssTests
{

/// The (last) element of a test page that carries the attribute "mark", or a handle without a node.
inline Norvander::Html::Dom::Node marked(const Norvander::Html::Dom::Document &document)
{
    Norvander::Html::Dom::Node found;
    document.traverse(
        [&found](Norvander::Html::Dom::Node &node)
        {
            if (node.node()->type == XML_ELEMENT_NODE &&
                Norvander::XML::xmlHasProp(node.node(), reinterpret_cast<const Norvander::XML::xmlChar *>("mark")) !=
                    nullptr)
                found = node;
            return true;
        });
    return found;
}

} // namespace CssTests
