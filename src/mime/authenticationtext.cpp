#include "mime/authenticationtext.h"

#include "foundation/filter/escape.h"
#include "foundation/filter/string.h"
#include "mime/counter.h"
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
    uint64_t total = result->append("\"", 1, true);
    {
        Counter counter(result);
        Filter::Escape escape(&counter, "\\\"", '\\');
        escape.append(_text.data(), _text.size(), persistent);
        escape.flush();
        total += counter.total;
    }
    return total + result->append("\"", 1, true);
}

} // namespace Norvander::Mime
