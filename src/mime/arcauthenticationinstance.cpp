#include "mime/arcauthenticationinstance.h"

#include "mime/arcseam.h"
#include "mime/require.h"
#include "mime/whitespace.h"

#include <cctype>
#include <limits>
#include <stdexcept>

namespace Norvander::Mime
{

ArcAuthenticationInstance::ArcAuthenticationInstance(const char *data, size_t size)
{
    size_t p = Whitespace(data, size, true).size;
    std::string keyword;
    p += Seam::keyword(keyword, data + p, size - p);
    if (keyword != "i") throw std::runtime_error("Arc-Authentication-Results header does not start with i");
    p += Whitespace(data + p, size - p, true).size;
    p += Require(data + p, size - p, '=').size;
    p += Whitespace(data + p, size - p, true).size;
    keyword.clear();
    p += Seam::keyword(keyword, data + p, size - p);
    instance = number(keyword);
    p += Whitespace(data + p, size - p, true).size;
    p += Require(data + p, size - p, ';').size;
    position = p;
}

int32_t ArcAuthenticationInstance::number(const std::string &text)
{
    static const char *const invalid = "arc header contains invalid instance identifier";
    size_t p = 0;
    while (p < text.size() && isspace(static_cast<unsigned char>(text[p])))
        ++p;
    bool negative = p < text.size() && text[p] == '-';
    if (p < text.size() && (text[p] == '-' || text[p] == '+')) ++p;
    if (p >= text.size() || !isdigit(static_cast<unsigned char>(text[p]))) throw std::runtime_error(invalid);
    int64_t value = 0;
    for (; p < text.size() && isdigit(static_cast<unsigned char>(text[p])); ++p)
    {
        value = value * 10 + (text[p] - '0');
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1) throw std::runtime_error(invalid);
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max()) throw std::runtime_error(invalid);
    return static_cast<int32_t>(value);
}

} // namespace Norvander::Mime
