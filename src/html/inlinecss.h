#pragma once
#include "dynamic/xml.h"

#include <string>
#include <utility>
#include <vector>

namespace Norvander::Html::Dom
{

/*
 * The style properties of one element, read from its style attribute once and
 * written back, sorted by name as "name:value;" without spaces, when the editor
 * goes, and only when a change was made. The attribute is split at ":" and ";"
 * only: quotes, comments and !important mean nothing here.
 */
class InlineCss
{
public:
    explicit InlineCss(XML::xmlNode *node);
    InlineCss(const InlineCss &) = delete;
    InlineCss &operator=(const InlineCss &) = delete;
    virtual ~InlineCss();

    void set(std::string name, std::string value);
    const std::string &get(const std::string &name);

private:
    // Sorted by name in byte order, names unique: an element has a handful, so a vector beats a tree.
    using Properties = std::vector<std::pair<std::string, std::string>>;

    /// Where the property is or would go, and whether it is there.
    std::pair<Properties::iterator, bool> locate(const std::string &name);

    XML::xmlNode *_node;
    Properties _properties;
    bool _modified = false;
};

} // namespace Norvander::Html::Dom
