/*
 * The constructor does all the parsing in one pass: it cuts off the verb, looks for a colon, then
 * for angle brackets, and stops as soon as one step finds nothing left. The address text goes to
 * email(), which sets at most one of address, invalid and postmaster. What follows the closing
 * bracket goes to split(), which fills the map that operator[] reads. The two xtext functions use
 * no command state: one checks a value, the other decodes it.
 */
#include "smtp/command.h"

#include "email/looseaddress.h"
#include "email/strictaddress.h"
#include "foundation/filter/string.h"
#include "foundation/filter/xtextdecode.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace Smtp
{

namespace
{
bool blank(char c)
{
    // The cast matters: isspace is undefined for negative values, which bytes above 127 can give.
    return isspace(static_cast<unsigned char>(c)) != 0;
}
} // namespace

Command::Command(char *line, size_t size, bool strict) : line(line), size(size)
{
    char *end = line + size;
    auto *space = static_cast<char *>(memchr(line, ' ', size));
    if (space == nullptr) return;
    char *p = space;
    while (p < end && blank(*p))
        *p++ = '\0';
    if (p == end) return;
    arguments = p;
    auto *colon = static_cast<const char *>(memchr(p, ':', static_cast<size_t>(end - p)));
    if (colon == nullptr) return;
    const char *q = colon + 1;
    while (q < end && blank(*q))
        ++q;
    if (q == end) return;
    if (*q != '<')
    {
        // Without an opening bracket the whole rest of the line is the address, so no parameters
        // are read.
        email(q, static_cast<size_t>(end - q), strict);
        return;
    }
    ++q;
    auto *close = static_cast<const char *>(memchr(q, '>', static_cast<size_t>(end - q)));
    if (close == nullptr)
    {
        if (q < end) email(q, static_cast<size_t>(end - q), strict);
        return;
    }
    // a source route ("@relay.test,@other.test:") is read and ignored: the mailbox after it is what counts
    if (*q == '@')
        if (auto *route = static_cast<const char *>(memchr(q, ':', static_cast<size_t>(close - q)))) q = route + 1;
    // "<>" leaves address null with invalid still false, which tells an empty address from a
    // refused one.
    if (close > q) email(q, static_cast<size_t>(close - q), strict);
    split(close + 1, end);
}

void Command::split(const char *text, const char *end)
{
    while (text < end)
    {
        auto *space = static_cast<const char *>(memchr(text, ' ', static_cast<size_t>(end - text)));
        const char *stop = space != nullptr ? space : end;
        if (stop > text)
        {
            std::string piece(text, stop);
            // "SIZE=10" is stored as SIZE with value 10, cut at the first equals sign. A bare
            // "SMTPUTF8" becomes its own value, so its lookup is not null. A repeated name keeps
            // the last value.
            size_t equals = piece.find('=');
            if (equals == std::string::npos)
                parameters[piece] = piece;
            else
                parameters[piece.substr(0, equals)] = piece.substr(equals + 1);
        }
        text = stop + 1;
    }
}

void Command::email(const char *text, size_t size, bool strict)
{
    // the one mailbox a server must take without a domain: the session names the domain
    if (size == 10 && strncasecmp(text, "postmaster", 10) == 0)
    {
        postmaster = true;
        return;
    }
    try
    {
        if (strict)
            address = std::make_shared<Email::StrictAddress>(text, size);
        else
            address = std::make_shared<Email::LooseAddress>(text, size);
    }
    catch (const std::exception &)
    {
        address.reset();
        invalid = true;
    }
}

const char *Command::operator[](const char *name) const
{
    auto found = parameters.find(name);
    // The pointer belongs to the map's string, so it must not outlive the command or a change to
    // that parameter.
    return found != parameters.end() ? found->second.c_str() : nullptr;
}

bool Command::xtextValid(const char *text)
{
    for (const char *p = text; *p != '\0'; ++p)
    {
        const auto c = static_cast<unsigned char>(*p);
        // A NUL fails the digit test, so "+" or "+4" at the end returns false before anything past
        // the terminator is read.
        if (c == '+')
        {
            // the escape's two digits are upper-case hexadecimal
            for (int i = 1; i <= 2; ++i)
                if (!std::isxdigit(static_cast<unsigned char>(p[i])) || std::islower(static_cast<unsigned char>(p[i])))
                    return false;
            p += 2;
        }
        else if (c < 33 || c > 126 || c == '=')
            return false;
    }
    return true;
}

std::string Command::xtext(const char *text, size_t size)
{
    std::string decoded;
    Norvander::Filter::String sink(&decoded);
    {
        // The inner block destroys the decoder before the string is returned, while its sink still
        // exists.
        Norvander::Filter::XtextDecode decode(&sink);
        decode.process(text, size, false);
    }
    return decoded;
}

} // namespace Smtp
