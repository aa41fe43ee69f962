#include "foundation/toolbox/escapecontrols.h"

#include <algorithm>

namespace Norvander::Toolbox
{

namespace
{

bool control(char c)
{
    const auto octet = static_cast<unsigned char>(c);
    return octet < 0x20 || octet == 0x7f;
}

} // namespace

void escapeControls(std::string &text)
{
    auto first = std::find_if(text.begin(), text.end(), control);
    if (first == text.end()) return;
    static constexpr char digits[] = "0123456789abcdef";
    std::string result;
    result.reserve(text.size() + 16);
    result.append(text.begin(), first);
    for (auto i = first; i != text.end(); ++i)
    {
        const char c = *i;
        if (!control(c))
        {
            result.push_back(c);
            continue;
        }
        result.push_back('\\');
        switch (c)
        {
        case '\t':
            result.push_back('t');
            break;
        case '\n':
            result.push_back('n');
            break;
        case '\r':
            result.push_back('r');
            break;
        default:
        {
            const auto octet = static_cast<unsigned char>(c);
            result.push_back('x');
            result.push_back(digits[octet >> 4]);
            result.push_back(digits[octet & 0xf]);
        }
        }
    }
    text = std::move(result);
}

} // namespace Norvander::Toolbox
