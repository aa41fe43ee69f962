/*
 * Turns an input value into formatted or encoded text or into a digest, keeping no state between
 * calls. The JSON, URL and base64 modifiers go through escaped(), which picks an escaper by name
 * and a direction; the digests go through digest(), which takes an OpenSSL function and its output
 * size. Number and date formatting do their own work and read their parameters by position.
 */
#include "tessarin/encodingmodifiers.h"

#include "tessarin/dateparser.h"
#include "tessarin/escaper.h"
#include "tessarin/openssl.h"

#include <algorithm>
#include <ctime>
#include <sstream>
#include <stdexcept>

namespace Tessarin::Internal
{

namespace
{

/// A parameter's first character, or `fallback` when it is absent or its text empty.
char character(const std::vector<VariantValue> &parameters, size_t index, char fallback)
{
    if (parameters.size() <= index) return fallback;
    const std::string text = parameters[index].toString();
    return text.empty() ? fallback : text[0];
}

VariantValue escaped(const char *escaper, const Value &input, bool encode)
{
    std::string text = input.toString();
    // get() gives the null escaper for a name it does not know, so `found` needs no check: without
    // OpenSSL "base64" is not registered and the text comes back unchanged.
    const Escaper *found = Escaper::get(escaper);
    return encode ? found->encode(text) : found->decode(text);
}

// `Size` must be the digest's length in bytes, since the function gets only a pointer to `bytes`
// and no length for it.
template <size_t Size>
VariantValue digest(const Norvander::Dynamic::OptionalFunction<OpenSSL::Digest> OpenSSL::*function, const Value &input)
{
    const OpenSSL &ssl = OpenSSL::instance();
    if (!ssl.available()) throw Modifier::NoModification();
    const std::string text = input.toString();
    unsigned char bytes[Size];
    (ssl.*function)(reinterpret_cast<const unsigned char *>(text.data()), text.size(), bytes);
    static const char digits[] = "0123456789abcdef";
    std::string hexadecimal(Size * 2, '0');
    for (size_t i = 0; i < Size; ++i)
    {
        // High half first: the byte 0xaf gives digits[10] and digits[15], "af".
        hexadecimal[2 * i] = digits[bytes[i] >> 4];
        hexadecimal[2 * i + 1] = digits[bytes[i] & 0x0f];
    }
    return hexadecimal;
}

} // namespace

VariantValue NumberFormatModifier::modify(const Value &input, const std::vector<VariantValue> &parameters) const
{
    if (parameters.empty()) throw NoModification();
    const auto decimals = static_cast<int32_t>(parameters[0].toInteger());
    const char point = character(parameters, 1, '.');
    const char separator = parameters.size() >= 3 ? character(parameters, 2, '\0') : '\0';
    std::ostringstream stream;
    // The locale takes over the facet and frees it with its last copy.
    stream.imbue(std::locale(stream.getloc(), new formatter(point, separator)));
    stream.setf(std::ios_base::fixed, std::ios_base::floatfield);
    // In fixed notation the precision counts the digits after the point, so a request for 500
    // decimals gives 100.
    stream.precision(std::min(decimals, maximumDecimals));
    // With the parameters 2, "," and ".", 1234567.891 is written as "1.234.567,89"; without the
    // third one it is "1234567,89".
    stream << input.toDouble();
    return stream.str();
}

VariantValue DateFormatModifier::modify(const Value &input, const std::vector<VariantValue> &parameters) const
{
    const std::string text = input.toString();
    time_t when;
    // all_of is true for an empty range, so the empty text must be caught first or it would be
    // taken as a number.
    if (text.empty())
        when = time(nullptr);
    else if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        when = static_cast<time_t>(input.toInteger());
    else
    {
        const auto parsed = DateParser::parse(text, time(nullptr));
        if (!parsed) throw std::runtime_error("date_format: cannot read the date \"" + text + "\"");
        when = static_cast<time_t>(*parsed);
    }
    struct tm broken;
    // gmtime_r fills the caller's struct instead of a shared one, and gives null when the year
    // does not fit tm_year.
    if (gmtime_r(&when, &broken) == nullptr)
        throw std::runtime_error("date_format: the time " + std::to_string(when) + " has no calendar date");
    const std::string format = parameters.empty() ? std::string("%b %e, %Y") : parameters[0].toString();
    char buffer[256];
    // strftime returns 0 both for an empty result and for one that does not fit with its
    // terminating NUL, so the two share one error. With the default format 1700000000 gives "Nov
    // 14, 2023".
    const size_t written = strftime(buffer, sizeof(buffer), format.c_str(), &broken);
    if (written == 0) throw std::runtime_error("date_format: the format gives an empty or too long date");
    return std::string(buffer, written);
}

VariantValue JsonencodeModifier::modify(const Value &input, const std::vector<VariantValue> &) const
{
    return escaped("json", input, true);
}

VariantValue JsondecodeModifier::modify(const Value &input, const std::vector<VariantValue> &) const
{
    return escaped("json", input, false);
}

VariantValue UrlencodeModifier::modify(const Value &input, const std::vector<VariantValue> &) const
{
    return escaped("url", input, true);
}

VariantValue UrldecodeModifier::modify(const Value &input, const std::vector<VariantValue> &) const
{
    return escaped("url", input, false);
}

VariantValue Md5Modifier::modify(const Value &input, const std::vector<VariantValue> &) const
{
    return digest<16>(&OpenSSL::md5, input);
}

VariantValue Sha1Modifier::modify(const Value &input, const std::vector<VariantValue> &) const
{
    return digest<20>(&OpenSSL::sha1, input);
}

VariantValue Sha256Modifier::modify(const Value &input, const std::vector<VariantValue> &) const
{
    return digest<32>(&OpenSSL::sha256, input);
}

VariantValue Sha512Modifier::modify(const Value &input, const std::vector<VariantValue> &) const
{
    return digest<64>(&OpenSSL::sha512, input);
}

VariantValue Base64EncodeModifier::modify(const Value &input, const std::vector<VariantValue> &) const
{
    return escaped("base64", input, true);
}

VariantValue Base64DecodeModifier::modify(const Value &input, const std::vector<VariantValue> &) const
{
    return escaped("base64", input, false);
}

} // namespace Tessarin::Internal
