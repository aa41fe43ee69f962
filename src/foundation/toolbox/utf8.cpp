#include "foundation/toolbox/utf8.h"

#include "foundation/filter/utf8validate.h"

namespace Norvander::Toolbox
{

Utf8Step utf8Step(std::string_view text)
{
    using Filter::Utf8Validate;
    int state = 0;
    size_t start = 0; // where the character that is being read began
    for (size_t index = 0; index < text.size(); ++index)
    {
        const auto byte = static_cast<unsigned char>(text[index]);
        if (state == 0 && byte < 0x80)
        {
            start = index + 1;
            continue;
        }
        state = Utf8Validate::step(state, byte);
        if (state == 0)
            start = index + 1;
        else if (state == 1)
        {
            // a byte that breaks off a character is not part of the broken one: the next step reads it again
            const size_t end = index > start ? index : index + 1;
            return {text.substr(0, start), text.substr(start, end - start)};
        }
    }
    return {text.substr(0, start), text.substr(start)};
}

std::string validUtf8(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    while (!text.empty())
    {
        const Utf8Step step = utf8Step(text);
        result.append(step.valid);
        if (!step.invalid.empty()) result.append(Filter::Utf8Validate::replacement, 3);
        text.remove_prefix(step.valid.size() + step.invalid.size());
    }
    return result;
}

} // namespace Norvander::Toolbox
