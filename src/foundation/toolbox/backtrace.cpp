#include "foundation/toolbox/backtrace.h"

#include <cstdlib>
#include <cxxabi.h>
#include <execinfo.h>

namespace Norvander::Toolbox
{

Backtrace::Backtrace()
{
    void *frames[depth];
    symbolise(frames, backtrace(frames, depth));
}

Backtrace::Backtrace(void *const *frames, int count)
{
    symbolise(frames, count);
}

void Backtrace::symbolise(void *const *frames, int count)
{
    if (count <= 0) return;
    if (count > depth) count = depth;
    char **lines = backtrace_symbols(frames, count);
    if (lines == nullptr) return;
    _items.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        _items.emplace_back(std::string(lines[i]));
    free(lines);
}

namespace
{

bool symbolCharacter(char c)
{
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

} // namespace

// The line is "module(symbol+offset) [address]". Parsed by hand rather than by
// a regular expression so that a crash report does not depend on the regex
// engine; the split is the one that a greedy "^(.*)\((\w*)\+?(.*)\) \[(.*)\]$"
// finds: the last ") [" before the closing bracket, the last "(" before it.
Backtrace::Item::Item(std::string &&line) : _line(std::move(line))
{
    const size_t size = _line.size();
    if (size < 4 || _line.back() != ']') return;
    size_t close = _line.rfind(") [", size - 4);
    if (close == std::string::npos || close == 0) return;
    size_t open = _line.rfind('(', close - 1);
    if (open == std::string::npos) return;
    size_t end = open + 1;
    while (end < close && symbolCharacter(_line[end]))
        ++end;
    std::string symbol = _line.substr(open + 1, end - open - 1);
    if (end < close && _line[end] == '+') ++end;
    _module = _line.substr(0, open);
    _offset = _line.substr(end, close - end);
    _address = _line.substr(close + 3, size - 1 - (close + 3));
    int status = 0;
    char *demangled = abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status);
    if (status == 0 && demangled != nullptr)
        _function = demangled;
    else
        _function = std::move(symbol);
    free(demangled);
}

} // namespace Norvander::Toolbox
