#include "html/inlinecss.h"

#include "html/xmlstring.h"
#include "html/empty.h"

#include <cctype>
#include <cstring>
#include <memory>

namespace Norvander::Html::Dom
{

namespace
{

std::string trimmed(const char *token)
{
    const char *end = token + strlen(token);
    while (token < end && isspace(static_cast<unsigned char>(*token)))
        ++token;
    while (end > token && isspace(static_cast<unsigned char>(end[-1])))
        --end;
    return std::string(token, end);
}

} // namespace

InlineCss::InlineCss(XML::xmlNode *node) : _node(node)
{
    if (XML::xmlHasProp(node, xmlString("style")) == nullptr) return;
    std::unique_ptr<XML::xmlChar, void (*)(void *)> copy(XML::xmlGetProp(node, xmlString("style")), XML::free);
    if (!copy) return;
    char *state = nullptr;
    char *text = reinterpret_cast<char *>(copy.get());
    // strtok_r skips runs of delimiters, so "a:;b:c" reads as a = "b:c".
    for (char *name = strtok_r(text, ":", &state); name != nullptr; name = strtok_r(nullptr, ":", &state))
    {
        char *value = strtok_r(nullptr, ";", &state);
        if (value == nullptr) break;
        _properties[trimmed(name)] = trimmed(value);
    }
}

InlineCss::~InlineCss()
{
    if (!_modified) return;
    std::string text;
    for (const auto &[name, value] : _properties)
    {
        if (value.empty()) continue;
        text.append(name).append(1, ':').append(value).append(1, ';');
    }
    if (!text.empty())
        XML::xmlSetProp(_node, xmlString("style"), xmlString(text.c_str()));
    // A style left in place would keep the properties that were removed; none is ever added empty.
    else if (XML::xmlAttr *style = XML::xmlHasProp(_node, xmlString("style")))
        XML::xmlRemoveProp(style);
}

void InlineCss::set(const std::string &name, const std::string &value)
{
    if (value.empty())
    {
        if (_properties.erase(name) == 0) return;
    }
    else
        _properties.insert_or_assign(name, value);
    _modified = true;
}

const std::string &InlineCss::get(const std::string &name) const
{
    auto found = _properties.find(name);
    return found == _properties.end() ? empty_string : found->second;
}

} // namespace Norvander::Html::Dom
