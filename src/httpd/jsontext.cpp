/*
 * Serialises a value through a JsonText into a string sink, with a 1024-byte scratch buffer on the
 * stack.
 */
#include "httpd/jsontext.h"

#include "foundation/filter/string.h"
#include "foundation/json/value.h"

namespace Norvander::Httpd
{

std::string JsonText::compact(const JSON::Value &value)
{
    std::string text;
    Filter::String sink(&text);
    JsonText writer(&sink);
    char scratch[1024];
    value.dumpto(writer, scratch, sizeof scratch);
    return text;
}

} // namespace Norvander::Httpd
