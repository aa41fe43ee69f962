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
    const std::string &get(const std::string &name) const;

private:
    XML::xmlNode *_node;
    // Sorted by name in byte order, names unique: an element has a handful, so a vector beats a tree.
    std::vector<std::pair<std::string, std::string>> _properties;
    bool _modified = false;
};

} // namespace Norvander::Html::Dom
