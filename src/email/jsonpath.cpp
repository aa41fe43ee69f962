#include "email/jsonpath.h"

#include <algorithm>
#include <stdexcept>

namespace Email
{

namespace
{

Norvander::JSON::Pointer parse(const std::string &text, bool dotted)
{
    if (text.empty()) return Norvander::JSON::Pointer("/");
    if (text.front() == '/' || !dotted) return Norvander::JSON::Pointer(text);
    std::string path = "/" + text;
    std::replace(path.begin(), path.end(), '.', '/');
    return Norvander::JSON::Pointer(path);
}

} // namespace

JsonPath::JsonPath(const std::string &text, bool dotted) : _pointer(parse(text, dotted))
{
    if (_pointer.empty()) throw std::runtime_error("No fields to access.");
}

} // namespace Email
