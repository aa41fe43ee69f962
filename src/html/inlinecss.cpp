/*
 * Parses a style attribute into a sorted vector on construction, edits that vector in memory and
 * serialises it in the destructor. Both set and get rely on the order that locate maintains
 * through its insertion point. Edits reach the node only on destruction, so the node must still be
 * alive then.
 */
#include "html/inlinecss.h"

#include "html/empty.h"
#include "html/xmlstring.h"

#include <algorithm>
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
    // The cast matters: isspace is undefined for negative values, which bytes of UTF-8 text can be
    // where char is signed.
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
    // xmlGetProp hands over an allocated copy, which strtok_r may cut up in place.
    std::unique_ptr<XML::xmlChar, void (*)(void *)> copy(XML::xmlGetProp(node, xmlString("style")), XML::free);
    if (!copy) return;
    char *state = nullptr;
    char *text = reinterpret_cast<char *>(copy.get());
    // strtok_r skips runs of delimiters, so "a:;b:c" reads as a = "b:c".
    for (char *name = strtok_r(text, ":", &state); name != nullptr; name = strtok_r(nullptr, ":", &state))
    {
        char *value = strtok_r(nullptr, ";", &state);
        // A name without a value ends the parse: "color:red;bold" keeps only color.
        if (value == nullptr) break;
        std::string key = trimmed(name);
        auto [at, found] = locate(key);
        // The last duplicate wins: "color:red;color:blue" gives blue.
        if (found)
            at->second = trimmed(value);
        else
            _properties.emplace(at, std::move(key), trimmed(value));
    }
}

InlineCss::~InlineCss()
{
    if (!_modified) return;
    size_t size = 0;
    for (const auto &[name, value] : _properties)
        size += name.size() + value.size() + 2;
    std::string text;
    text.reserve(size);
    for (const auto &[name, value] : _properties)
    {
        // A blank value in the source, as in "a: ;", is empty after trimming and is dropped here.
        if (value.empty()) continue;
        text.append(name).append(1, ':').append(value).append(1, ';');
    }
    if (!text.empty()) XML::xmlSetProp(_node, xmlString("style"), xmlString(text.c_str()));
    // A style left in place would keep the properties that were removed; none is ever added empty.
    else if (XML::xmlAttr *style = XML::xmlHasProp(_node, xmlString("style")))
        XML::xmlRemoveProp(style);
}

std::pair<InlineCss::Properties::iterator, bool> InlineCss::locate(const std::string &name)
{
    auto at = std::lower_bound(_properties.begin(), _properties.end(), name,
                               [](const auto &property, const std::string &key) { return property.first < key; });
    return {at, at != _properties.end() && at->first == name};
}

void InlineCss::set(std::string name, std::string value)
{
    auto [at, found] = locate(name);
    if (value.empty())
    {
        // Removing an absent property leaves _modified alone, so the attribute is not rewritten
        // for it.
        if (!found) return;
        _properties.erase(at);
    }
    else if (found)
        at->second = std::move(value);
    else
        _properties.emplace(at, std::move(name), std::move(value));
    _modified = true;
}

const std::string &InlineCss::get(const std::string &name)
{
    auto [at, found] = locate(name);
    // The reference points into the vector, so a later insertion or removal can invalidate it.
    return found ? at->second : empty_string;
}

} // namespace Norvander::Html::Dom
