/*
 * Loads resolver settings from a file in resolv.conf format. The constructor trims each line and
 * hands it to parse, which picks the action by keyword and throws on a line it cannot use. Such an
 * error either ends the load with the path in front or, when not strict, costs only that line. If
 * no search path was read, the domain of the host name takes its place.
 */
#include "dns/resolver/resolvconf.h"

#include "dns/resolver/lines.h"
#include "dns/resolver/localdomain.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace DNS
{

namespace
{

// atoi as the option numbers are read; a negative number counts as 0, so that
// "attempts:-1" cannot wrap round to a huge count.
size_t number(const char *text, size_t most)
{
    int value = atoi(text);
    if (value < 0) return 0;
    return std::min(static_cast<size_t>(value), most);
}

} // namespace

ResolvConf::ResolvConf(const char *path, bool strict)
{
    std::ifstream file(path);
    if (!file) throw std::runtime_error(std::string(path) + ": failed to open file");
    std::string line;
    while (std::getline(file, line))
    {
        try
        {
            // Trimming also removes the carriage return of CRLF line ends.
            parse(line.data(), linesize(line.data(), line.size()));
        }
        catch (const std::runtime_error &error)
        {
            if (strict) throw std::runtime_error(std::string(path) + ": " + error.what());
        }
    }
    if (!_searchpaths.empty()) return;
    // A gethostname failure leaves the constructor even when strict is false, but only if no
    // search path was read. A host name without a dot leaves the list empty.
    LocalDomain domain;
    if (*static_cast<const char *>(domain) != '\0') _searchpaths.emplace_back(domain);
}

void ResolvConf::parse(const char *line, size_t length)
{
    // Comment signs count only in the first column.
    if (length == 0 || line[0] == ';' || line[0] == '#') return;
    std::string rest;
    // A keyword without a value gives 0 from check and ends up as unrecognized.
    if (size_t skip = check(line, length, "nameserver"))
    {
        rest.assign(line + skip, length - skip);
        _nameservers.emplace_back(rest.c_str());
    }
    else if (size_t skip = check(line, length, "options"))
    {
        rest.assign(line + skip, length - skip);
        size_t start = 0;
        while (start <= rest.size())
        {
            size_t end = rest.find(' ', start);
            if (end == std::string::npos) end = rest.size();
            // Two spaces in a row give an empty piece, which is skipped.
            if (end > start) option(rest.substr(start, end - start));
            start = end + 1;
        }
    }
    else if (size_t skip = check(line, length, "domain"))
    {
        throw std::runtime_error("not implemented: domain " + std::string(line + skip, length - skip));
    }
    else if (size_t skip = check(line, length, "search"))
    {
        // A later search line replaces the paths of an earlier one.
        _searchpaths.clear();
        const char *position = line + skip, *end = line + length;
        while (position < end)
        {
            const char *white = findwhite(position, size_t(end - position));
            const char *stop = white == nullptr ? end : white;
            if (stop > position) _searchpaths.emplace_back(position, stop);
            position = stop;
            position += whitesize(position, size_t(end - position));
        }
    }
    else
    {
        throw std::runtime_error("unrecognized: " + std::string(line, length));
    }
}

void ResolvConf::option(const std::string &option)
{
    // rfind from position 0 tests for a prefix. "timeout:99" is read from offset 8 and capped to
    // 30, "ndots:" without a number gives 0, and unknown options are ignored.
    if (option == "rotate")
        _rotate = true;
    else if (option.rfind("timeout:", 0) == 0)
        _timeout = number(option.c_str() + 8, 30);
    else if (option.rfind("attempts:", 0) == 0)
        _attempts = number(option.c_str() + 9, 5);
    else if (option.rfind("ndots:", 0) == 0)
        _ndots = static_cast<uint8_t>(number(option.c_str() + 6, 15));
}

} // namespace DNS
