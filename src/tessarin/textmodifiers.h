#pragma once
#include "tessarin/modifier.h"

#include <string>
#include <string_view>

/*
 * The built-in modifiers that work on text, counts, lists and maps. Each class
 * has one process-wide instance (see modifiers.cpp), shared by every data set
 * and thread, so none of them keeps state. Text work is byte-wise in the C
 * locale: bytes of UTF-8 sequences pass unchanged and count one by one. A
 * missing or unsuitable parameter never is an error: a modifier uses its
 * default or throws `NoModification` to leave the input as it is.
 */
namespace Tessarin::Internal
{

class ToUpperModifier : public Modifier
{
public:
    VariantValue modify(const Value &input, const std::vector<VariantValue> &parameters) const override;
};

class ToLowerModifier : public Modifier
{
public:
    VariantValue modify(const Value &input, const std::vector<VariantValue> &parameters) const override;
};

/// The first byte of every word in upper case; a word with a digit stays unless the one parameter is true.
class CapitalizeModifier : public Modifier
{
public:
    VariantValue modify(const Value &input, const std::vector<VariantValue> &parameters) const override;
};

class UcFirstModifier : public Modifier
{
public:
    VariantValue modify(const Value &input, const std::vector<VariantValue> &parameters) const override;
};

class CatModifier : public Modifier
{
public:
    VariantValue modify(const Value &input, const std::vector<VariantValue> &parameters) const override;
};

/// Runs of non-blank bytes that hold a letter, a digit or a byte from 0x80 on.
class CountWordsModifier : public Modifier
{
public:
    VariantValue modify(const Value &input, const std::vector<VariantValue> &parameters) const override;
};

class CountCharactersModifier : public Modifier
{
public:
    VariantValue modify(const Value &input, const std::vector<VariantValue> &parameters) const override;
};

/// Line feeds and carriage returns, each by itself.
class CountParagraphsModifier : public Modifier
{
public:
    VariantValue modify(const Value &input, const std::vector<VariantValue> &parameters) const override;
};

class CountModifier : public Modifier
{
public:
    VariantValue modify(const Value &input, const std::vector<VariantValue> &parameters) const override;
};

class StrlenModifier : public Modifier
{
public:
    VariantValue modify(const Value &input, const std::vector<VariantValue> &parameters) const override;
};

class EmptyModifier : public Modifier
{
public:
    VariantValue modify(const Value &input, const std::vector<VariantValue> &parameters) const override;
};

class DefaultModifier : public Modifier
{
public:
    VariantValue modify(const Value &input, const std::vector<VariantValue> &parameters) const override;
};

class EscapeModifier : public Modifier
{
public:
    VariantValue modify(const Value &input, const std::vector<VariantValue> &parameters) const override;
};

/// Leaves the input when the prefix would exceed `maximum` bytes: the count comes with the template.
class IndentModifier : public Modifier
{
public:
    static constexpr size_t maximum = 1000;

    VariantValue modify(const Value &input, const std::vector<VariantValue> &parameters) const override;
};

/// Leaves the input with an empty search text, which would match again and again at one place.
class ReplaceModifier : public Modifier
{
public:
    VariantValue modify(const Value &input, const std::vector<VariantValue> &parameters) const override;

protected:
    /// Every `search` (not empty) in `text`, scanning on behind each inserted replacement.
    static std::string replace(const std::string &text, std::string_view search, std::string_view replacement);
};

class Nl2brModifier : public ReplaceModifier
{
public:
    VariantValue modify(const Value &input, const std::vector<VariantValue> &parameters) const override;
};

class SpacifyModifier : public Modifier
{
public:
    VariantValue modify(const Value &input, const std::vector<VariantValue> &parameters) const override;
};

class TruncateModifier : public Modifier
{
public:
    VariantValue modify(const Value &input, const std::vector<VariantValue> &parameters) const override;
};

class TrimModifier : public Modifier
{
public:
    VariantValue modify(const Value &input, const std::vector<VariantValue> &parameters) const override;
};

/// Perl syntax and Boost's format syntax ($&, $1); a pattern that does not compile leaves the input.
class RegexReplaceModifier : public Modifier
{
public:
    VariantValue modify(const Value &input, const std::vector<VariantValue> &parameters) const override;
};

/// Start and length read as unsigned, so a negative start leaves the input and a negative length takes the rest.
class SubStrModifier : public Modifier
{
public:
    VariantValue modify(const Value &input, const std::vector<VariantValue> &parameters) const override;
};

class StrStrModifier : public Modifier
{
public:
    VariantValue modify(const Value &input, const std::vector<VariantValue> &parameters) const override;
};

class StrPosModifier : public Modifier
{
public:
    VariantValue modify(const Value &input, const std::vector<VariantValue> &parameters) const override;
};

/// A map of the members numbered (from 1) first to first + count, keyed by their keys' texts.
class RangeModifier : public Modifier
{
public:
    VariantValue modify(const Value &input, const std::vector<VariantValue> &parameters) const override;
};

} // namespace Tessarin::Internal
