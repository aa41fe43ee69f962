/*
 * Parses macro-strings by recording where each macro lies in the text, without copying it. A
 * string scans its characters and builds an expand at each "%", whose length tells the scan where
 * to resume. The objects keep pointers into the text, so it must outlive them.
 */
#include "dns/spf2/macro.h"

#include <cctype>
#include <cstring>
#include <stdexcept>

namespace Norvander::Dns::Spf2::Macro
{

// "%{D2r}" gives letter d, `upper`, 2 digits, `reverse` and length 6. The text must be
// null-terminated, as the search for the brace has no other bound.
Expand::Expand(const char *text, bool explanation) : data(text)
{
    char next = text[1];
    if (next == '%' || next == '_' || next == '-')
    {
        letter = next;
        length = 2;
        return;
    }
    if (next != '{') throw std::runtime_error("invalid opening bracket for macro");
    const char *close = strchr(text + 2, '}');
    if (close == nullptr) throw std::runtime_error("macro closing bracket missing");
    if (close == text + 2) throw std::runtime_error("macro letter missing");
    auto written = static_cast<unsigned char>(text[2]);
    upper = isupper(written) != 0;
    letter = static_cast<char>(tolower(written));
    const char *allowed = explanation ? "slodiphcrtv" : "slodiphv";
    if (isalpha(written) == 0 || strchr(allowed, letter) == nullptr) throw std::runtime_error("unrecognized macro");
    const char *position = text + 3;
    bool numbered = false;
    for (; isdigit(static_cast<unsigned char>(*position)); ++position)
    {
        // Tells a written 0, which is an error, from no number at all, which keeps all parts.
        numbered = true;
        // more parts than any name can have keeps all of them
        if (digits < 1000) digits = digits * 10 + static_cast<uint32_t>(*position - '0');
    }
    if (numbered && digits == 0) throw std::runtime_error("macro keeps no part");
    if (*position == 'r' || *position == 'R')
    {
        reverse = true;
        ++position;
    }
    // The terminator is tested first because strchr would find it in the list as well.
    for (; *position != '\0' && strchr(".-+,/_=", *position) != nullptr; ++position)
        ++delimiters;
    if (*position != '}') throw std::runtime_error("invalid macro expand");
    length = static_cast<size_t>(position + 1 - text);
}

String::String(const char *data, size_t length) : data(data), length(length)
{
    for (size_t index = 0; index < length; ++index)
    {
        if (isprint(static_cast<unsigned char>(data[index])) == 0)
            throw std::runtime_error("non-printable character in macro");
        if (data[index] != '%') continue;
        Expand &expand = expands.emplace_back(data + index, false);
        // An expand reads on to its brace regardless of `length`, so it may end beyond this
        // string.
        if (expand.length > length - index) throw std::runtime_error("invalid macro expand");
        // Stops on the macro's last character; the loop's increment then steps past it.
        index += expand.length - 1;
    }
}

} // namespace Norvander::Dns::Spf2::Macro
