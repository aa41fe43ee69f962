/*
 * Makes a text fit for one log line by escaping control characters and malformed UTF-8 in place. A
 * scan finds the first byte that could need work, and text without one returns at once. Otherwise
 * the remainder is taken apart by utf8Step into valid runs, where control characters alone are
 * escaped, and invalid bytes, which are all written in hexadecimal.
 */
#include "foundation/toolbox/escapecontrols.h"

#include "foundation/toolbox/utf8.h"

#include <algorithm>

namespace Norvander::Toolbox
{

namespace
{

constexpr char digits[] = "0123456789abcdef";

bool control(char c)
{
    // Plain char may be signed; without the cast a byte such as 0xc3 would be negative and pass
    // for a control character.
    const auto octet = static_cast<unsigned char>(c);
    return octet < 0x20 || octet == 0x7f;
}

/// A control character, or a byte of a character that may not be well-formed.
bool suspect(char c)
{
    return control(c) || static_cast<unsigned char>(c) >= 0x80;
}

void hex(std::string &result, char c)
{
    const auto octet = static_cast<unsigned char>(c);
    result.push_back('\\');
    result.push_back('x');
    result.push_back(digits[octet >> 4]);
    result.push_back(digits[octet & 0xf]);
}

void escape(std::string &result, std::string_view valid)
{
    for (const char c : valid)
    {
        if (!control(c))
        {
            result.push_back(c);
            continue;
        }
        switch (c)
        {
        case '\t':
            result.append("\\t");
            break;
        case '\n':
            result.append("\\n");
            break;
        case '\r':
            result.append("\\r");
            break;
        default:
            hex(result, c);
        }
    }
}

} // namespace

void escapeControls(std::string &text)
{
    auto first = std::find_if(text.begin(), text.end(), suspect);
    if (first == text.end()) return;
    std::string_view rest(text);
    rest.remove_prefix(static_cast<size_t>(first - text.begin()));
    // The suspects may just be well-formed multi-byte characters; if the first step finds nothing
    // invalid, the text stays untouched and nothing is allocated.
    if (std::none_of(rest.begin(), rest.end(), control) && utf8Step(rest).invalid.empty()) return;
    std::string result;
    result.reserve(text.size() + 16);
    // Everything before the first suspect is printable ASCII, so it is copied as it is and the
    // UTF-8 scan starts on a character boundary.
    result.append(text.begin(), first);
    while (!rest.empty())
    {
        const Utf8Step step = utf8Step(rest);
        escape(result, step.valid);
        for (const char c : step.invalid)
            hex(result, c);
        // The view points into text, so text must not change until the loop has used it up.
        rest.remove_prefix(step.valid.size() + step.invalid.size());
    }
    text = std::move(result);
}

} // namespace Norvander::Toolbox
