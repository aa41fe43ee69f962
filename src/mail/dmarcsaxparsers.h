#pragma once
/*
 * The value handlers of the DMARC report reader: each reads the text of one
 * element into one value and is at the same time its storage. The text is taken
 * as it stands (blanks and line breaks included) and compared case-sensitively;
 * a text outside a value's vocabulary gives its fallback, a number that does not
 * read leaves the value as it was. Never fail on content.
 */
#include "xml/saxhandler.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

namespace Norvander::Mail::DMARC
{

enum class AlignmentType
{
    relaxed,
    strict,
    unknown
};

enum class DispositionType
{
    none,
    quarantine,
    reject
};

enum class PolicyResult
{
    pass,
    fail,
    unknown
};

enum class DkimAuthResult
{
    none,
    pass,
    fail,
    policy,
    neutral,
    temperror,
    permerror
};

enum class SpfAuthResult
{
    none,
    neutral,
    pass,
    fail,
    softfail,
    temperror,
    permerror
};

class StringSaxParser : public XML::SaxBufferedHandler
{
public:
    void characters(const std::string_view &text) override { _value.assign(text); }
    const std::string &value() const { return _value; }

protected:
    std::string _value;
};

/// Lower-cased byte by byte (C locale), for domain names.
class LowerCaseStringSaxParser : public StringSaxParser
{
public:
    void characters(const std::string_view &text) override;
};

/// The leading decimal digits; an 8-bit value is read in 32-bit arithmetic. A text that does not begin with a
/// digit, or whose digits overflow, leaves the value as it was.
template <typename Value> class NumSaxParser : public XML::SaxBufferedHandler
{
public:
    void characters(const std::string_view &text) override
    {
        using Wide = std::conditional_t<(sizeof(Value) < sizeof(uint32_t)), uint32_t, uint64_t>;
        if (text.empty() || text.front() < '0' || text.front() > '9') return;
        Wide result = 0;
        for (char c : text)
        {
            if (c < '0' || c > '9') break;
            const auto digit = static_cast<Wide>(c - '0');
            if (result > (std::numeric_limits<Wide>::max() - digit) / 10) return;
            result = result * 10 + digit;
        }
        if (result > std::numeric_limits<Value>::max()) return;
        _value = static_cast<Value>(result);
    }
    Value value() const { return _value; }

private:
    Value _value = 0;
};

/// One word of a vocabulary; the holder gives the initial value.
template <typename Enum> class EnumSaxParser : public XML::SaxBufferedHandler
{
public:
    explicit EnumSaxParser(Enum initial) : _value(initial) {}
    Enum value() const { return _value; }

protected:
    Enum _value;
};

/// Exactly "r" or "s".
class AlignmentTypeSaxParser : public EnumSaxParser<AlignmentType>
{
public:
    explicit AlignmentTypeSaxParser(AlignmentType initial = AlignmentType::unknown) : EnumSaxParser(initial) {}
    void characters(const std::string_view &text) override;
};

/// The published policy: a text that begins with "quarantine" or "reject".
class DispositionTypeSaxParser : public EnumSaxParser<DispositionType>
{
public:
    explicit DispositionTypeSaxParser(DispositionType initial = DispositionType::none) : EnumSaxParser(initial) {}
    void characters(const std::string_view &text) override;
};

/// The evaluated disposition: exactly "quarantine" or "reject".
class PolicyDispositionSaxParser : public EnumSaxParser<DispositionType>
{
public:
    explicit PolicyDispositionSaxParser(DispositionType initial = DispositionType::none) : EnumSaxParser(initial) {}
    void characters(const std::string_view &text) override;
};

/// A text that begins with "pass" or "fail".
class PolicyResultSaxParser : public EnumSaxParser<PolicyResult>
{
public:
    explicit PolicyResultSaxParser(PolicyResult initial = PolicyResult::unknown) : EnumSaxParser(initial) {}
    void characters(const std::string_view &text) override;
};

/// Exactly one of the result words; anything else (also "none") is none.
class DkimAuthResultSaxParser : public EnumSaxParser<DkimAuthResult>
{
public:
    explicit DkimAuthResultSaxParser(DkimAuthResult initial = DkimAuthResult::none) : EnumSaxParser(initial) {}
    void characters(const std::string_view &text) override;
};

/// Exactly one of the result words; anything else is none.
class SpfAuthResultSaxParser : public EnumSaxParser<SpfAuthResult>
{
public:
    explicit SpfAuthResultSaxParser(SpfAuthResult initial = SpfAuthResult::none) : EnumSaxParser(initial) {}
    void characters(const std::string_view &text) override;
};

} // namespace Norvander::Mail::DMARC
