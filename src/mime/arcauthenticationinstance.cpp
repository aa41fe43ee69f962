/*
 * Reads the "i=<number>;" prefix by moving position past each token and any whitespace around it.
 * When the constructor returns, position stands just behind the semicolon, which is where
 * ArcAuthenticationResults goes on parsing. The number check is static, so ArcMessageSignature
 * uses it for its i= tag as well.
 */
#include "mime/arcauthenticationinstance.h"

#include "mime/authenticationkeyword.h"
#include "mime/require.h"
#include "mime/whitespace.h"

#include <cctype>
#include <limits>
#include <stdexcept>
#include <string>

namespace Norvander::Mime
{

ArcAuthenticationInstance::ArcAuthenticationInstance(const char *data, size_t size)
{
    auto skip = [&] { position += Whitespace(data + position, size - position, true).size; };
    std::string word;
    skip();
    position += AuthenticationKeyword(word, data + position, size - position).size;
    if (word != "i") throw std::runtime_error("Arc-Authentication-Results header does not start with i");
    skip();
    position += Require(data + position, size - position, '=').size;
    skip();
    position += AuthenticationKeyword(word, data + position, size - position).size;
    // Only the 32-bit range is checked here; the limits 1 and ArcSealOrder::maximum are applied by
    // ArcSealOrder.
    instance = number(word);
    skip();
    position += Require(data + position, size - position, ';').size;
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
        // Checking after each digit keeps the 64-bit value from overflowing on long input. The
        // extra 1 lets 2147483648 through, because with a minus sign it is still a valid int32_t.
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1) throw std::runtime_error(invalid);
    }
    if (negative) value = -value;
    // Without a minus sign 2147483648 got past the loop and is refused here.
    if (value > std::numeric_limits<int32_t>::max()) throw std::runtime_error(invalid);
    return static_cast<int32_t>(value);
}

} // namespace Norvander::Mime
