/*
 * Turns the text of report elements into lower-case strings or enum values. Each call replaces the
 * stored value, and text matching no known word yields a fallback value, not an error. Some
 * parsers want the whole word, others only a prefix; both kinds compare case-sensitively.
 */
#include "mail/dmarcsaxparsers.h"

#include <algorithm>
#include <utility>

namespace Norvander::Mail::DMARC
{
namespace
{

// Nothing is trimmed before the comparison, so "r " does not match "r" and gives the fallback.
template <typename Value, size_t N>
Value exactly(std::string_view text, const std::pair<std::string_view, Value> (&words)[N], Value fallback)
{
    for (const auto &[word, value] : words)
        if (text == word) return value;
    return fallback;
}

// substr stops at the end of a shorter text, so "rej" or an empty text simply compares unequal to
// "reject".
bool begins(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

void LowerCaseStringSaxParser::characters(const std::string_view &text)
{
    _value.assign(text);
    // Only ASCII A to Z change, whatever the locale; bytes of UTF-8 text stay as they are.
    std::transform(_value.begin(), _value.end(), _value.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
}

void AlignmentTypeSaxParser::characters(const std::string_view &text)
{
    static const std::pair<std::string_view, AlignmentType> words[] = {{"r", AlignmentType::relaxed},
                                                                       {"s", AlignmentType::strict}};
    _value = exactly(text, words, AlignmentType::unknown);
}

void DispositionTypeSaxParser::characters(const std::string_view &text)
{
    // A prefix is enough: "rejected" gives reject, but "Reject" or a leading space gives none.
    _value = begins(text, "quarantine") ? DispositionType::quarantine
             : begins(text, "reject")   ? DispositionType::reject
                                        : DispositionType::none;
}

void PolicyDispositionSaxParser::characters(const std::string_view &text)
{
    static const std::pair<std::string_view, DispositionType> words[] = {{"quarantine", DispositionType::quarantine},
                                                                         {"reject", DispositionType::reject}};
    // Here the whole text must match, so "rejected" gives none, unlike in
    // DispositionTypeSaxParser.
    _value = exactly(text, words, DispositionType::none);
}

void PolicyResultSaxParser::characters(const std::string_view &text)
{
    _value = begins(text, "pass")   ? PolicyResult::pass
             : begins(text, "fail") ? PolicyResult::fail
                                    : PolicyResult::unknown;
}

void DkimAuthResultSaxParser::characters(const std::string_view &text)
{
    static const std::pair<std::string_view, DkimAuthResult> words[] = {
        {"pass", DkimAuthResult::pass},           {"fail", DkimAuthResult::fail},
        {"policy", DkimAuthResult::policy},       {"neutral", DkimAuthResult::neutral},
        {"temperror", DkimAuthResult::temperror}, {"permerror", DkimAuthResult::permerror}};
    // The word "none" has no entry because the fallback covers it; an unknown word therefore reads
    // the same as a stated none.
    _value = exactly(text, words, DkimAuthResult::none);
}

void SpfAuthResultSaxParser::characters(const std::string_view &text)
{
    static const std::pair<std::string_view, SpfAuthResult> words[] = {
        {"neutral", SpfAuthResult::neutral},     {"pass", SpfAuthResult::pass},
        {"fail", SpfAuthResult::fail},           {"softfail", SpfAuthResult::softfail},
        {"temperror", SpfAuthResult::temperror}, {"permerror", SpfAuthResult::permerror}};
    _value = exactly(text, words, SpfAuthResult::none);
}

} // namespace Norvander::Mail::DMARC
