/*
 * Parses the inside of an attribute selector and tests it against an element. `Attribute::process`
 * stays the current state until "]" and calls the operator and value states itself, ignoring what
 * they return. Once an operator is set, later identifiers go to the value instead of the name, so
 * tokens must come in source order. `match` then reads the named attribute and compares it as the
 * operator demands.
 */
#include "css/attribute.h"

#include "css/string.h"
#include "css/tokens.h"
#include "html/node.h"

#include <cstdio>
#include <cstring>

namespace Norvander::CSS
{

template <typename Node> Block *Attribute<Node>::Operator::process(int token, const char *, size_t)
{
    if (token != '=' && token != INCLUDES && token != DASHMATCH) return nullptr;
    value = token;
    return this;
}

template <typename Node> std::string Attribute<Node>::Operator::toString() const
{
    switch (value)
    {
    case '=':
        return "=";
    case INCLUDES:
        return "~=";
    case DASHMATCH:
        return "|=";
    default:
        return "";
    }
}

template <typename Node> Block *Attribute<Node>::Value::process(int token, const char *text, size_t length)
{
    // The name is lower-cased, but an identifier used as value keeps its case, and `match`
    // compares bytes exactly. A later token replaces the value.
    if (token == IDENT)
        value.assign(text, length);
    else if (token == STRING)
        value = String(text, length);
    else
        return nullptr;
    return this;
}

template <typename Node> std::string Attribute<Node>::Value::toString() const
{
    std::string out = "\"";
    for (char c : value)
    {
        // Unsigned, or a byte from 0x80 up could print as eight hex digits. 0xE9 gives "\0000e9":
        // seven characters and the NUL fill the buffer exactly.
        auto byte = static_cast<unsigned char>(c);
        if (byte >= ' ' && byte <= '~' && byte != '"' && byte != '\\')
            out.push_back(c);
        else
        {
            char escape[8];
            snprintf(escape, sizeof escape, "\\%06x", byte);
            out += escape;
        }
    }
    out.push_back('"');
    return out;
}

template <typename Node> Block *Attribute<Node>::process(int token, const char *text, size_t length)
{
    // The "]" itself was taken; the token after it is refused.
    if (done) return nullptr;
    switch (token)
    {
    case ']':
        done = true;
        break;
    case '=':
    case INCLUDES:
    case DASHMATCH:
        operation.process(token, text, length);
        break;
    case IDENT:
        if (operation.value == 0)
            name.assign(text, length);
        else
            value.process(token, text, length);
        break;
    case STRING:
        if (operation.value != 0) value.process(token, text, length);
        break;
    default:
        break;
    }
    return this;
}

template <typename Node> std::string Attribute<Node>::toString() const
{
    if (operation.value == 0) return name;
    return name + operation.toString() + value.toString();
}

namespace
{

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

bool equal(const char *text, size_t length, const std::string &value)
{
    return length == value.size() && memcmp(text, value.data(), length) == 0;
}

} // namespace

template <typename Node> bool Attribute<Node>::match(const Node &node, Match &context) const
{
    AttributeValue attribute(node.node(), name.c_str(), context.inPlace);
    const char *text = attribute.get();
    // an empty value counts as absent
    if (text == nullptr || *text == '\0') return false;
    size_t length = strlen(text);
    switch (operation.value)
    {
    case '=':
        return equal(text, length, value.value);
    case INCLUDES:
        // In "a bc" the words are [0,1) and [2,4). Trailing white space leaves `i == start`, which
        // must not count as an empty word.
        for (size_t i = 0; i < length;)
        {
            while (i < length && isSpace(text[i]))
                ++i;
            size_t start = i;
            while (i < length && !isSpace(text[i]))
                ++i;
            if (i > start && equal(text + start, i - start, value.value)) return true;
        }
        return false;
    case DASHMATCH:
        // "en" fits "en" and "en-US" (text[2] is '-') but not "english". The length test comes
        // first so that the index and memcmp stay inside the text.
        return equal(text, length, value.value) || (length > value.value.size() && text[value.value.size()] == '-' &&
                                                    memcmp(text, value.value.data(), value.value.size()) == 0);
    default:
        return true;
    }
}

template class Attribute<Html::Dom::Node>;

} // namespace Norvander::CSS
