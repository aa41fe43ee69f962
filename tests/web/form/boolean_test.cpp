// The form's yes/no word, as the console and the stored pause flags read it.
#include "web/form/boolean.h"

#include <gtest/gtest.h>

namespace
{

TEST(Boolean, WordsNumbersAndNoText)
{
    // Each row with a nonempty text gives the opposite of the expected value as its fallback, so a
    // result that merely echoed the fallback would fail. The last rows keep two cases apart: null
    // yields the fallback, while an empty string is false even when the fallback is true.
    struct Case
    {
        const char *text;
        bool fallback, value;
    } cases[] = {
        {"yes", false, true},    {"TRUE", false, true}, {"On", false, true},    {"1", false, true},
        {"-1", false, true},     {"2x", false, true},   {" 7", false, true},    {"99999999999", false, true},
        {"0", true, false},      {"no", true, false},   {"false", true, false}, {"off", true, false},
        {"yess", true, false},   {"x1", true, false},   {"null", true, false},  {"00", true, false},
        {"YES", false, true},    {"2", false, true},    {"abc", true, false},   {nullptr, true, true},
        {nullptr, false, false}, {"", true, false},     {"", false, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(static_cast<bool>(Web::Boolean(c.text, c.fallback)), c.value)
            << (c.text ? c.text : "no text") << " with fallback " << c.fallback;
}

} // namespace
