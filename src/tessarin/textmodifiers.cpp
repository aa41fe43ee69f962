/*
 * Implements the template modifiers that work on text, counts and members. Each one reads the
 * input as text or through its members and returns a new value, keeping nothing between calls. A
 * missing parameter gets a default or makes the modifier throw NoModification, which also reports
 * input it cannot work on. Lengths and positions count bytes, so a UTF-8 letter beyond ASCII
 * counts more than once.
 */
#include "tessarin/textmodifiers.h"

#include "tessarin/escaper.h"
#include "tessarin/iterator.h"
#include "tessarin/mapvalue.h"

#include <boost/regex.hpp>

#include <cstdint>
#include <limits>
#include <memory>

namespace Tessarin::Internal
{

namespace
{

// ASCII only, whatever locale a library may have set: templates work on bytes.
char upper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}
char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}
bool digit(char c)
{
    return c >= '0' && c <= '9';
}

/// The six white-space bytes of the C locale.
bool blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Bytes from 0x80 up count, so UTF-8 letters beyond ASCII make words; an underscore or other ASCII
// punctuation does not.
bool wordByte(char c)
{
    // Where char is signed, the byte 0xC3 would be -61 and miss the comparison with 0x80.
    const auto byte = static_cast<unsigned char>(c);
    return digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || byte >= 0x80;
}

/// A parameter's integer as the 32-bit number the template language takes counts as.
int32_t int32(const VariantValue &parameter)
{
    // A wider number keeps its low 32 bits, so 4294967297 counts as 1.
    return static_cast<int32_t>(parameter.toInteger());
}

VariantValue count(size_t number)
{
    return VariantValue(static_cast<int64_t>(number));
}

} // namespace

VariantValue ToUpperModifier::modify(const Value &input, const std::vector<VariantValue> &) const
{
    std::string text = input.toString();
    for (char &c : text)
        c = upper(c);
    return text;
}

VariantValue ToLowerModifier::modify(const Value &input, const std::vector<VariantValue> &) const
{
    std::string text = input.toString();
    for (char &c : text)
        c = lower(c);
    return text;
}

// Raises the first letter of each word but leaves words that hold a digit alone, unless the single
// parameter is true: "foo b2b bar" gives "Foo b2b Bar", and with true "Foo B2b Bar".
VariantValue CapitalizeModifier::modify(const Value &input, const std::vector<VariantValue> &parameters) const
{
    std::string text = input.toString();
    const bool digits = parameters.size() == 1 && parameters[0].toBoolean();
    if (text.empty()) return text;
    // Walked backwards, so the digit mark tells at each word end whether the word that follows holds a digit.
    bool marked = false;
    for (size_t position = text.size(); position-- > 0;)
    {
        const char c = text[position];
        if (digit(c))
            marked = true;
        else if (blank(c))
        {
            // The word after this blank has now been walked completely, so its mark is final.
            // After a run of blanks the next byte may be a blank too, which upper leaves as it is.
            if ((!marked || digits) && position + 1 < text.size()) text[position + 1] = upper(text[position + 1]);
            marked = false;
        }
    }
    // No blank precedes the first word, so the loop never reaches its start.
    if (!marked || digits) text[0] = upper(text[0]);
    return text;
}

VariantValue UcFirstModifier::modify(const Value &input, const std::vector<VariantValue> &) const
{
    std::string text = input.toString();
    if (text.empty()) throw NoModification();
    text[0] = upper(text[0]);
    return text;
}

VariantValue CatModifier::modify(const Value &input, const std::vector<VariantValue> &parameters) const
{
    std::string text = input.toString();
    for (const VariantValue &parameter : parameters)
        text += parameter.toString();
    return text;
}

// The flag is set once the current piece has been counted and cleared by a blank, so "well - done
// 2x" gives 3: the lone dash holds no word byte.
VariantValue CountWordsModifier::modify(const Value &input, const std::vector<VariantValue> &) const
{
    // The same count as splitting at "\s+" and keeping the pieces that hold a word byte, without a regex.
    const std::string text = input.toString();
    size_t words = 0;
    bool counted = false;
    for (const char c : text)
    {
        if (blank(c))
        {
            counted = false;
            continue;
        }
        if (!counted && wordByte(c))
        {
            counted = true;
            ++words;
        }
    }
    return count(words);
}

// White space is left out unless the first parameter is true: "a b" gives 2, or 3 with true.
VariantValue CountCharactersModifier::modify(const Value &input, const std::vector<VariantValue> &parameters) const
{
    const std::string text = input.toString();
    if (!parameters.empty() && parameters[0].toBoolean()) return count(text.size());
    size_t characters = 0;
    for (const char c : text)
        characters += !blank(c);
    return count(characters);
}

// Counts line break bytes: "a\nb" gives 1, "a\r\nb" gives 2, and a text without breaks gives 0.
VariantValue CountParagraphsModifier::modify(const Value &input, const std::vector<VariantValue> &) const
{
    const std::string text = input.toString();
    size_t breaks = 0;
    for (const char c : text)
        breaks += c == '\n' || c == '\r';
    return count(breaks);
}

VariantValue CountModifier::modify(const Value &input, const std::vector<VariantValue> &) const
{
    return count(input.memberCount());
}

VariantValue StrlenModifier::modify(const Value &input, const std::vector<VariantValue> &) const
{
    return count(input.toString().size());
}

// A value with members is never empty, whatever its text. The number 0 is not empty either, since
// its text is "0".
VariantValue EmptyModifier::modify(const Value &input, const std::vector<VariantValue> &) const
{
    if (input.memberCount() != 0) return false;
    return input.toString().empty();
}

// Only an empty text is replaced, so 0 keeps its value. The replacement is returned as text,
// whatever kind of value the parameter was.
VariantValue DefaultModifier::modify(const Value &input, const std::vector<VariantValue> &parameters) const
{
    if (parameters.empty() || !input.toString().empty()) throw NoModification();
    return parameters[0].toString();
}

VariantValue EscapeModifier::modify(const Value &input, const std::vector<VariantValue> &parameters) const
{
    std::string text = input.toString();
    const Escaper *escaper = Escaper::get(parameters.empty() ? std::string("html") : parameters[0].toString());
    escaper->encode(text);
    return text;
}

VariantValue IndentModifier::modify(const Value &input, const std::vector<VariantValue> &parameters) const
{
    const int32_t times = parameters.empty() ? 4 : int32(parameters[0]);
    const std::string unit = parameters.size() >= 2 ? parameters[1].toString() : std::string(" ");
    std::string prefix;
    // Zero or negative times leave the prefix empty and the text unchanged. The sign has to be
    // tested before the conversions to size_t, which would turn -1 into a huge count.
    if (times > 0 && !unit.empty())
    {
        // Dividing the limit avoids a product that could overflow.
        if (unit.size() > maximum / size_t(times)) throw NoModification();
        prefix.reserve(unit.size() * size_t(times));
        for (int32_t i = 0; i < times; ++i)
            prefix += unit;
    }
    const std::string text = input.toString();
    std::string result;
    result.reserve(prefix.size() + text.size());
    result += prefix;
    for (const char c : text)
    {
        result += c;
        // The prefix follows every line feed, also one at the very end: "a\n" indented by 2
        // becomes "  a\n  ".
        if (c == '\n') result += prefix;
    }
    return result;
}

// Replaces from left to right without overlaps and never searches the replacement again: "aaa"
// with "aa" replaced by "b" gives "ba". The search text must not be empty, as it would be found at
// the same place forever.
std::string ReplaceModifier::replace(const std::string &text, std::string_view search, std::string_view replacement)
{
    std::string result;
    size_t from = 0;
    for (size_t found; (found = text.find(search, from)) != std::string::npos; from = found + search.size())
    {
        result.append(text, from, found - from);
        result += replacement;
    }
    result.append(text, from);
    return result;
}

VariantValue ReplaceModifier::modify(const Value &input, const std::vector<VariantValue> &parameters) const
{
    if (parameters.size() < 2) throw NoModification();
    const std::string search = parameters[0].toString();
    // Keeps the precondition of replace.
    if (search.empty()) throw NoModification();
    return replace(input.toString(), search, parameters[1].toString());
}

VariantValue Nl2brModifier::modify(const Value &input, const std::vector<VariantValue> &) const
{
    return replace(input.toString(), "\n", "<br />");
}

VariantValue SpacifyModifier::modify(const Value &input, const std::vector<VariantValue> &parameters) const
{
    try
    {
        const std::string text = input.toString();
        const std::string separator = parameters.empty() ? std::string(" ") : parameters[0].toString();
        if (text.empty() && !separator.empty()) throw NoModification();
        std::string result;
        // The size less one below needs at least one byte, or it would wrap around. Only an empty
        // text with an empty separator gets here.
        if (text.empty()) return result;
        result.reserve(text.size() + (text.size() - 1) * separator.size());
        // The separator goes between bytes, not after the last: "abc" with "-" gives "a-b-c", the
        // 3 + 2 * 1 bytes reserved.
        for (size_t i = 0; i < text.size(); ++i)
        {
            if (i > 0) result += separator;
            result += text[i];
        }
        return result;
    }
    catch (const NoModification &)
    {
        throw;
    }
    catch (const std::exception &)
    {
        // Also a separator that makes the result too large to hold.
        throw NoModification();
    }
}

// The length includes the ending. With length 12 and "...", 9 bytes of text have room: "hello
// world foo" is first cut to the 10 bytes "hello worl", the pattern drops " worl", and the result
// is "hello...".
VariantValue TruncateModifier::modify(const Value &input, const std::vector<VariantValue> &parameters) const
{
    const int32_t length = parameters.empty() ? 80 : int32(parameters[0]);
    // An explicit 0 gives an empty text without the ending.
    if (!parameters.empty() && length == 0) return std::string();
    std::string text = input.toString();
    // Widened and read unsigned, so a negative length never truncates.
    if (static_cast<uint64_t>(int64_t(length)) >= text.size()) return text;
    const std::string ending = parameters.size() >= 2 ? parameters[1].toString() : std::string("...");
    const bool breakWords = parameters.size() >= 3 && parameters[2].toBoolean();
    // Clamped at 0, because the unsigned difference would wrap when the ending is longer than the
    // length.
    const size_t room = size_t(length) > ending.size() ? size_t(length) - ending.size() : 0;
    if (!breakWords)
    {
        // One byte more than fits, so a word that ends exactly at the cut is kept whole.
        text.resize(room + 1);
        static const char *const partialWord = "\\s+?(\\S+)?$";
        text = boost::regex_replace(text, boost::regex(partialWord), "");
    }
    // Still needed after the pattern: a text without white space keeps its extra byte, and one
    // long word is cut in the middle.
    if (text.size() > room) text.resize(room);
    return text + ending;
}

// The parameter is a set of bytes, not a prefix or suffix: "xyabyx" trimmed with "xy" gives "ab".
// An empty set removes nothing.
VariantValue TrimModifier::modify(const Value &input, const std::vector<VariantValue> &parameters) const
{
    const std::string text = input.toString();
    const std::string set = parameters.empty() ? std::string(" \t\n\r") : parameters[0].toString();
    const size_t first = text.find_first_not_of(set);
    if (first == std::string::npos) return std::string();
    // Since one byte outside the set exists, the search from the end finds one too. For "  ab "
    // the first is 2 and the last 3, so the length is 2.
    return text.substr(first, text.find_last_not_of(set) - first + 1);
}

VariantValue RegexReplaceModifier::modify(const Value &input, const std::vector<VariantValue> &parameters) const
{
    if (parameters.size() < 2) throw NoModification();
    boost::regex pattern;
    try
    {
        pattern.assign(parameters[0].toString());
    }
    catch (const boost::regex_error &)
    {
        throw NoModification();
    }
    // Replaces every match, and the replacement follows Boost's Perl-like format, so "$1" inserts
    // the first group.
    return boost::regex_replace(input.toString(), pattern, parameters[1].toString());
}

VariantValue SubStrModifier::modify(const Value &input, const std::vector<VariantValue> &parameters) const
{
    if (parameters.empty()) throw NoModification();
    const std::string text = input.toString();
    // Read unsigned, a negative start becomes huge and is refused below. A start equal to the size
    // passes and gives an empty text.
    const auto start = static_cast<uint64_t>(parameters[0].toInteger());
    if (start > text.size()) throw NoModification();
    const auto length = parameters.size() >= 2 ? static_cast<uint64_t>(parameters[1].toInteger())
                                               : std::numeric_limits<uint64_t>::max();
    // A length past the end is cut to what remains, which also makes a negative one mean the rest:
    // "hello" with 1 and 3 gives "ell", with 1 and -1 "ello".
    return text.substr(start, length);
}

// Gives the text from the first match on, or what precedes it when the second parameter is true:
// "a@b" with "@" gives "@b" or "a". Without a match the result is null, not an empty text.
VariantValue StrStrModifier::modify(const Value &input, const std::vector<VariantValue> &parameters) const
{
    if (parameters.empty()) throw NoModification();
    const std::string text = input.toString();
    const size_t found = text.find(parameters[0].toString());
    if (found == std::string::npos) return VariantValue();
    const bool before = parameters.size() >= 2 && parameters[1].toBoolean();
    return before ? text.substr(0, found) : text.substr(found);
}

// Positions start at 0, so -1 is free to mean that nothing was found; an empty search text is
// found at 0.
VariantValue StrPosModifier::modify(const Value &input, const std::vector<VariantValue> &parameters) const
{
    if (parameters.empty()) throw NoModification();
    const size_t found = input.toString().find(parameters[0].toString());
    return found == std::string::npos ? VariantValue(int64_t(-1)) : count(found);
}

VariantValue RangeModifier::modify(const Value &input, const std::vector<VariantValue> &parameters) const
{
    if (parameters.empty()) throw NoModification();
    const std::unique_ptr<Tessarin::Iterator> iterator(input.iterator());
    if (iterator == nullptr) throw NoModification();
    // A single parameter is the last position, so 3 selects the first three members.
    int64_t first = 0, last = parameters[0].toInteger();
    if (parameters.size() >= 2)
    {
        first = last;
        // Both bounds come from the template; a sum beyond the range means "to the end".
        if (__builtin_add_overflow(first, parameters[1].toInteger(), &last))
            last = parameters[1].toInteger() > 0 ? std::numeric_limits<int64_t>::max()
                                                 : std::numeric_limits<int64_t>::min();
    }
    auto result = std::make_shared<MapValue>();
    // Members are numbered from 1 and both bounds are included. The walk stops after the last
    // wanted member, and a last position below 1 gives an empty map.
    for (int64_t number = 1; iterator->valid() && number <= last; iterator->next(), ++number)
        if (number >= first) result->emplace(iterator->key().toString(), iterator->value());
    return VariantValue(std::move(result));
}

} // namespace Tessarin::Internal
