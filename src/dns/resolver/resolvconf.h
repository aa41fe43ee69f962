#pragma once
#include "dns/resolver/ip.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace DNS
{

/// The settings of a resolv.conf file, read once.
class ResolvConf
{
public:
    /**
     * Throws "<path>: failed to open file"; a line that does not parse is skipped,
     * or with strict thrown as "<path>: <reason>".
     */
    ResolvConf(const char *path, bool strict = false);
    virtual ~ResolvConf() = default;

    size_t nameservers() const { return _nameservers.size(); }
    const Ip &nameserver(size_t index) const { return _nameservers[index]; }
    size_t searchpaths() const { return _searchpaths.size(); }
    const std::string &searchpath(size_t index) const { return _searchpaths[index]; }
    size_t timeout() const { return _timeout; }
    size_t attempts() const { return _attempts; }
    bool rotate() const { return _rotate; }
    uint8_t ndots() const { return _ndots; }

private:
    void parse(const char *line, size_t length);
    void option(const std::string &option);

    std::vector<Ip> _nameservers;
    std::vector<std::string> _searchpaths;
    size_t _timeout = 5;
    size_t _attempts = 2;
    bool _rotate = false;
    uint8_t _ndots = 1;
};

} // namespace DNS
