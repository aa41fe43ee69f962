#pragma once
#include "tessarin/modifier.h"

#include <locale>
#include <string>

/*
 * The built-in modifiers that format numbers and dates, encode and decode text
 * and compute digests. Stateless, one process-wide instance each (see
 * modifiers.cpp). The digests and base64 come from the language's own OpenSSL
 * binding; the data sets register those six only when it has its library.
 */
namespace Tessarin::Internal
{

/// Fixed notation with the decimals as precision, in a locale of the given decimal point and separator.
class NumberFormatModifier : public Modifier
{
public:
    /// More decimals than a double holds digits only pad with zeros; beyond this they are not written.
    static constexpr int maximumDecimals = 100;

    /// Groups of three digits when there is a separator (not NUL), none otherwise.
    class formatter : public std::numpunct<char>
    {
    public:
        formatter(char point, char separator) : _point(point), _separator(separator) {}

    protected:
        char do_decimal_point() const override { return _point; }
        char do_thousands_sep() const override { return _separator; }
        std::string do_grouping() const override { return _separator != '\0' ? std::string(1, '\3') : std::string(); }

    private:
        char _point;
        char _separator;
    };

    VariantValue modify(const Value &input, const std::vector<VariantValue> &parameters) const override;
};

/**
 * The input as a time, formatted in UTC with strftime (default "%b %e, %Y"): the
 * empty text is now, digits alone are seconds since the epoch, any other text is
 * read by `DateParser`. Throws std::runtime_error for a text it cannot read, a
 * time gmtime cannot convert, and a result that is empty or longer than 255 bytes.
 */
class DateFormatModifier : public Modifier
{
public:
    VariantValue modify(const Value &input, const std::vector<VariantValue> &parameters) const override;
};

class JsonencodeModifier : public Modifier
{
public:
    VariantValue modify(const Value &input, const std::vector<VariantValue> &parameters) const override;
};

class JsondecodeModifier : public Modifier
{
public:
    VariantValue modify(const Value &input, const std::vector<VariantValue> &parameters) const override;
};

class UrlencodeModifier : public Modifier
{
public:
    VariantValue modify(const Value &input, const std::vector<VariantValue> &parameters) const override;
};

class UrldecodeModifier : public Modifier
{
public:
    VariantValue modify(const Value &input, const std::vector<VariantValue> &parameters) const override;
};

/// Lowercase hexadecimal digests; without OpenSSL they leave the input. A missing entry point throws
/// std::bad_function_call.
class Md5Modifier : public Modifier
{
public:
    VariantValue modify(const Value &input, const std::vector<VariantValue> &parameters) const override;
};

class Sha1Modifier : public Modifier
{
public:
    VariantValue modify(const Value &input, const std::vector<VariantValue> &parameters) const override;
};

class Sha256Modifier : public Modifier
{
public:
    VariantValue modify(const Value &input, const std::vector<VariantValue> &parameters) const override;
};

class Sha512Modifier : public Modifier
{
public:
    VariantValue modify(const Value &input, const std::vector<VariantValue> &parameters) const override;
};

/// One line of base64, without newlines.
class Base64EncodeModifier : public Modifier
{
public:
    VariantValue modify(const Value &input, const std::vector<VariantValue> &parameters) const override;
};

/// What could be read before the first byte that is not base64.
class Base64DecodeModifier : public Modifier
{
public:
    VariantValue modify(const Value &input, const std::vector<VariantValue> &parameters) const override;
};

} // namespace Tessarin::Internal
