/*
 * Runs Python scripts as child processes and gives the tests helpers to convert between bytes and
 * hex digits and to compare long byte strings.
 */
#include "tools.h"

namespace Tools
{

Output python(const std::string &script, const std::string &input, const std::vector<std::string> &args)
{
    std::vector<std::string> argv = {"/usr/bin/python3", "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, input);
}

std::string hex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // Unsigned, so that a byte from 0x80 up cannot give a negative index into the digits.
    for (unsigned char c : bytes)
    {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

testing::AssertionResult same(const std::string &actual, const std::string &expected)
{
    if (actual == expected) return testing::AssertionSuccess();
    // Stops at the shorter string's end at the latest, so both substr calls below stay in range.
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    return testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                       << ", first difference at " << at << ": "
                                       << testing::PrintToString(actual.substr(at, 40)) << " against "
                                       << testing::PrintToString(expected.substr(at, 40));
}

std::string unhex(const std::string &digits)
{
    std::string bytes;
    // An odd last digit is ignored: "abc" gives the single byte 0xAB.
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    return bytes;
}

} // namespace Tools
