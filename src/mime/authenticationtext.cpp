#include "mime/authenticationtext.h"

#include "foundation/filter/escape.h"
#include "foundation/filter/string.h"
#include "mime/formatting.h"

namespace Norvander::Mime
{

AuthenticationText::AuthenticationText(const std::string &text)
    : _text(text), _bare(!text.empty() && Formatting(text.data(), text.size()).param())
{
}

std::string AuthenticationText::str() const
{
    std::string out;
    Filter::String result(&out);
    write(&result, false);
    return out;
}

uint64_t AuthenticationText::write(Filter::Result *result, bool persistent) const
{
    if (_bare) return result->append(_text.data(), _text.size(), persistent);
    // made whole first: a flush passed on to a word-wrapping result would end the word before the closing quote,
    // which then stands after a blank of its own inside the string
    std::string quoted = "\"";
    {
        Filter::String sink(&quoted);
        Filter::Escape escape(&sink, "\\\"", '\\');
        escape.append(_text.data(), _text.size(), false);
        escape.flush();
    }
    quoted.push_back('"');
    return result->append(quoted.data(), quoted.size(), false);
}

} // namespace Norvander::Mime
