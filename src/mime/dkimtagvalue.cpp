/*
 * Cuts the pieces of a DKIM tag list out of a byte range: names, words, base64 text, domains and
 * tag values. The work happens in the constructors, which write the recognised text to the
 * caller's string and leave the bytes taken in `size`, so the caller can advance by it.
 * DkimTagValue picks one parse method by tag name, and that method builds on the smaller lexers.
 * Reading stops at the first byte that does not fit, so what follows, such as ";", is left for the
 * caller to check.
 */
#include "mime/dkimtagvalue.h"

#include "mime/digit.h"
#include "mime/localpart.h"

#include <cctype>
#include <stdexcept>

namespace Norvander::Mime
{

namespace
{
bool letter(char c)
{
    // The cast matters: a plain char may be negative, and the ctype functions are undefined for
    // negative values other than EOF.
    return isalpha(static_cast<unsigned char>(c)) != 0;
}

bool alnum(char c)
{
    return isalnum(static_cast<unsigned char>(c)) != 0;
}

bool space(char c)
{
    // CR and LF count as white space too, so folded header lines are skipped like blanks.
    return isspace(static_cast<unsigned char>(c)) != 0;
}

// Returns -1 for a byte that is no hex digit; callers must test for it before doing arithmetic
// with the result.
int hex(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/// Ends a quoted-printable run: ";", "|", DEL, a control byte that is not white space, or a byte of 0x80 and above.
bool ends(char c)
{
    // Compared as unsigned, since bytes of 0x80 and above would be negative where char is signed.
    auto byte = static_cast<unsigned char>(c);
    return c == ';' || c == '|' || byte == 127 || byte >= 0x80 || (byte < 32 && !space(c));
}

} // namespace

size_t dkimSkip(const char *data, size_t size, size_t position)
{
    while (position < size && space(data[position]))
        ++position;
    return position;
}

size_t dkimDomain(const char *data, size_t size)
{
    size_t position = 0;
    bool dot = false;
    // The index advances inside the `|=`, so each byte is tested for a dot exactly once.
    while (position < size && (alnum(data[position]) || data[position] == '-' || data[position] == '.'))
        dot |= data[position++] == '.';
    // Testing position first keeps data[0] and data[position - 1] inside the range. "example.com;"
    // yields 11, while "localhost" throws for want of a dot.
    if (position == 0 || !dot || data[0] == '.' || data[position - 1] == '.')
        throw std::runtime_error("invalid domain part");
    return position;
}

DkimTagName::DkimTagName(std::string &output, const char *data, size_t size)
{
    // The caller's string keeps its earlier content here; `size` of 0 is the sign that no name was
    // found.
    if (size == 0 || !letter(data[0])) return;
    // The parameter hides the member of the same name, so the count needs `this->`.
    while (this->size < size && (alnum(data[this->size]) || data[this->size] == '_'))
        ++this->size;
    output.assign(data, this->size);
}

// Starts at 1 because the caller has already seen the "=" at data[0]; it is not checked again. "=3
// D" gives 3 * 16 + 13 = 61 and a size of 4, the inner blank included.
DkimQuotedCharacter::DkimQuotedCharacter(std::string &output, const char *data, size_t size)
{
    size_t position = 1;
    int value = 0;
    for (int digit = 0; digit < 2; ++digit)
    {
        position = dkimSkip(data, size, position);
        // Checked after the skip, so an escape cut off by the end of the range throws instead of
        // reading past it.
        if (position >= size) throw std::runtime_error("string too short for quoted chars");
        int nibble = hex(data[position++]);
        if (nibble < 0) throw std::runtime_error("invalid hex character");
        value = value * 16 + nibble;
    }
    output.push_back(static_cast<char>(value));
    this->size = position;
}

DkimBase64String::DkimBase64String(std::string &output, const char *data, size_t size)
{
    auto base64 = [](char c) { return alnum(c) || c == '+' || c == '/'; };
    // At least one base64 character is required, so a value of padding or white space alone
    // throws.
    if (size == 0 || !base64(data[0])) throw std::runtime_error("invalid base64 string");
    size_t position = 0;
    while (position < size && (base64(data[position]) || space(data[position])))
        ++position;
    // Takes up to two "=", each optionally after white space. `position` moves just when a "=" is
    // found, so blanks before something else are not claimed here. "ab cd = ;" ends after the "=",
    // with a size of 7.
    for (int padding = 0; padding < 2; ++padding)
    {
        size_t next = dkimSkip(data, size, position);
        if (next >= size || data[next] != '=') break;
        position = next + 1;
    }
    // white space after the last character belongs to the separator, not the value
    size_t end = position;
    while (end > 0 && space(data[end - 1]))
        --end;
    output.assign(data, end);
    this->size = end;
}

DkimHypenatedWord::DkimHypenatedWord(std::string &output, const char *data, size_t size)
{
    if (size == 0 || !letter(data[0])) throw std::runtime_error("invalid hypenated word");
    size_t position = 1;
    while (position < size && (alnum(data[position]) || data[position] == '-'))
        ++position;
    // Stops at the latest at data[0], which is known to be a letter.
    while (data[position - 1] == '-')
        --position;
    // Appends rather than assigns, so that DkimTagMethod and parseCanonicalization can join
    // several pieces in one string; callers wanting a fresh value clear it first.
    output.append(data, position);
    this->size = position;
}

DkimTagMethod::DkimTagMethod(std::string &output, const char *data, size_t size)
{
    DkimHypenatedWord word(output, data, size);
    size_t position = word.size;
    if (position < size && data[position] == '/')
    {
        output.push_back('/');
        ++position;
        // A bad "=" escape throws out of this loop, and `output` then holds a partial method.
        // parseQueryMethods therefore reads later methods into a string of their own.
        while (position < size && !ends(data[position]))
        {
            char c = data[position];
            if (space(c))
                ++position;
            else if (c == '=')
                position += DkimQuotedCharacter(output, data + position, size - position).size;
            else
            {
                output.push_back(c);
                ++position;
            }
        }
    }
    this->size = position;
}

DkimFieldname::DkimFieldname(std::string &output, const char *data, size_t size)
{
    while (this->size < size)
    {
        auto c = static_cast<unsigned char>(data[this->size]);
        if (c < 33 || c > 126 || c == ':' || c == ';') break;
        ++this->size;
    }
    if (this->size == 0) throw std::runtime_error("field name requires at least one character");
    output.assign(data, this->size);
}

DkimTagValue::DkimTagValue(std::string name, std::string &output, const char *data, size_t size, bool strict)
{
    // `name` is a copy, so clearing it affects no one else. It then matches no tag below, and
    // lenient reading falls through to parseGeneric.
    if (!strict) name.clear();
    // Names are compared with case, and a tag without a branch here, such as "h", is read by the
    // generic grammar even when strict.
    if (name == "v")
        parseVersion(output, data, size);
    else if (name == "a")
        parseAlgorithm(output, data, size);
    else if (name == "b")
        parseSignatureData(output, data, size);
    else if (name == "bh")
        parseHash(output, data, size);
    else if (name == "c")
        parseCanonicalization(output, data, size);
    else if (name == "d")
        parseSDID(output, data, size);
    else if (name == "i")
        parseAUID(output, data, size);
    else if (name == "l")
        parseLengthCount(output, data, size);
    else if (name == "q")
        parseQueryMethods(output, data, size);
    else if (name == "s")
        parseSelector(output, data, size);
    else if (name == "t")
        parseTimestamp(output, data, size);
    else if (name == "x")
        parseExpiration(output, data, size);
    else
        parseGeneric(output, data, size);
}

void DkimTagValue::parseNumber(std::string &output, const char *data, size_t size, size_t limit, const char *message)
{
    Digit digit(data, size);
    // The limit counts digits as written, leading zeros included. The output is the number printed
    // anew, so "007" gives "7" while three bytes are taken.
    if (digit.size > limit) throw std::runtime_error(message);
    output = std::to_string(digit.value);
    this->size += digit.size;
}

void DkimTagValue::parseVersion(std::string &output, const char *data, size_t size)
{
    if (size == 0 || !isdigit(static_cast<unsigned char>(data[0])))
        throw std::runtime_error("version can not be empty");
    // No size can exceed SIZE_MAX, so the message passed here is not used.
    parseNumber(output, data, size, SIZE_MAX, "");
}

void DkimTagValue::parseAlgorithm(std::string &output, const char *data, size_t size)
{
    // Reads a key type, "-" and a hash name. "rsa-sha256" takes 3 + 1 + 6 = 10 bytes, and
    // "ed25519-sha256" takes 7 + 1 + 6 = 14.
    size_t position = 0;
    if (size >= 3 && data[0] == 'r' && data[1] == 's' && data[2] == 'a')
        position = 3;
    else
    {
        if (size == 0 || !letter(data[0])) throw std::runtime_error("invalid algorithm");
        while (position < size && alnum(data[position]))
            ++position;
    }
    if (position >= size || data[position] != '-') throw std::runtime_error("missing -");
    ++position;
    // Captures `position` by reference, so each call tests at the current place. The subtraction
    // cannot wrap, because position is at most size.
    auto follows = [&](const char *text, size_t length)
    { return size - position >= length && std::string(data + position, length) == text; };
    if (follows("sha1", 4)) position += 4;
    // After "sha256" the value ends at once; other hash names run on through letters and digits.
    if (follows("sha256", 6))
        position += 6;
    else
        while (position < size && alnum(data[position]))
            ++position;
    output.assign(data, position);
    this->size += position;
}

void DkimTagValue::parseSignatureData(std::string &output, const char *data, size_t size)
{
    // The text is kept as written, folds included; it is not decoded here.
    this->size += DkimBase64String(output, data, size).size;
}

void DkimTagValue::parseHash(std::string &output, const char *data, size_t size)
{
    this->size += DkimBase64String(output, data, size).size;
}

void DkimTagValue::parseCanonicalization(std::string &output, const char *data, size_t size)
{
    // Needed because DkimHypenatedWord appends. "relaxed/simple" takes 7 + 1 + 6 = 14 bytes; once
    // a "/" is there, a missing second word throws.
    output.clear();
    size_t position = DkimHypenatedWord(output, data, size).size;
    if (position < size && data[position] == '/')
    {
        output.push_back('/');
        ++position;
        position += DkimHypenatedWord(output, data + position, size - position).size;
    }
    this->size += position;
}

void DkimTagValue::parseSDID(std::string &output, const char *data, size_t size)
{
    size_t taken = dkimDomain(data, size);
    output.assign(data, taken);
    this->size += taken;
}

void DkimTagValue::parseAUID(std::string &output, const char *data, size_t size)
{
    // `output` and `size` are touched after the whole identity has been accepted, so the fallback
    // below starts from a clean state.
    try
    {
        size_t position = 0;
        try
        {
            // If LocalPart throws, position stays 0 and the "@" is expected at the very start, as
            // in "@example.com".
            position = LocalPart(data, size).size;
        }
        catch (const std::exception &)
        {
            // the local part is optional
        }
        if (position >= size || data[position] != '@') throw std::runtime_error("missing @");
        ++position;
        position += dkimDomain(data + position, size - position);
        output.assign(data, position);
        this->size += position;
    }
    catch (const std::exception &)
    {
        // Without a valid identity the leading digits are taken instead, possibly none, so bad
        // text gives a short or empty value and no error. "12ab" gives "12".
        size_t position = 0;
        while (position < size && isdigit(static_cast<unsigned char>(data[position])))
            ++position;
        output.assign(data, position);
        this->size += position;
    }
}

void DkimTagValue::parseLengthCount(std::string &output, const char *data, size_t size)
{
    parseNumber(output, data, size, 76, "length count is too long");
}

void DkimTagValue::parseQueryMethods(std::string &output, const char *data, size_t size)
{
    output.clear();
    // The first method is required and its error reaches the caller. Later ones are optional: "dns
    // : http" gives "dns:http" with 10 bytes taken.
    size_t position = DkimTagMethod(output, data, size).size;
    while (true)
    {
        size_t next = dkimSkip(data, size, position);
        if (next >= size || data[next] != ':') break;
        next = dkimSkip(data, size, next + 1);
        std::string method;
        try
        {
            next += DkimTagMethod(method, data + next, size - next).size;
        }
        catch (const std::exception &)
        {
            // `position` still points before the ":", so the colon and the unreadable method are
            // left to the caller.
            break;
        }
        output += ':' + method;
        position = next;
    }
    this->size += position;
}

void DkimTagValue::parseSelector(std::string &output, const char *data, size_t size)
{
    auto allowed = [](char c) { return alnum(c) || c == '-'; };
    if (size == 0 || !allowed(data[0])) throw std::runtime_error("invalid selector");
    size_t position = 1;
    while (position < size && (allowed(data[position]) || data[position] == '.'))
        ++position;
    // A final dot is an error, not trimmed as DkimHypenatedWord does with hyphens. The index is
    // valid because position is at least 1.
    if (data[position - 1] == '.') throw std::runtime_error("invalid selector");
    output.assign(data, position);
    this->size += position;
}

void DkimTagValue::parseTimestamp(std::string &output, const char *data, size_t size)
{
    parseNumber(output, data, size, 12, "timestamp is too long");
}

void DkimTagValue::parseExpiration(std::string &output, const char *data, size_t size)
{
    parseNumber(output, data, size, 12, "expiration is too long");
}

void DkimTagValue::parseGeneric(std::string &output, const char *data, size_t size)
{
    // Inner white space stays in the value. "a b ;" is read up to the ";" at 4, then cut back to 3
    // bytes. An empty value is accepted with a size of 0.
    size_t position = 0;
    while (position < size)
    {
        auto c = static_cast<unsigned char>(data[position]);
        if (!((c >= 33 && c <= 126 && c != ';') || space(data[position]))) break;
        ++position;
    }
    // trailing white space separates, it is not value
    size_t end = position;
    while (end > 0 && space(data[end - 1]))
        --end;
    output.assign(data, end);
    this->size += end;
}

} // namespace Norvander::Mime
