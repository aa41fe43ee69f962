#pragma once
#include "dns/resolver/hosts.h"
#include "dns/resolver/ip.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DNS
{

class ResolvConf;

/**
 * Name servers, search list, retry settings and hosts table of a resolver.
 * Copies are deep, except for the hosts' shared name storage.
 */
class Config
{
public:
    /// Built-in defaults: timeout 60, attempts 5, interval 2, no rotation, ndots 1, nothing else.
    Config() = default;
    /// Takes the settings of the file and loads /etc/hosts; throws "failed to load /etc/hosts".
    explicit Config(const ResolvConf &conf);

    size_t nameservers() const { return _nameservers.size(); }
    const Ip &nameserver(size_t index) const { return _nameservers[index]; }
    size_t searchpaths() const { return _searchpaths.size(); }
    const std::string &searchpath(size_t index) const { return _searchpaths[index]; }
    double timeout() const { return _timeout; }
    size_t attempts() const { return _attempts; }
    double interval() const { return _interval; }
    bool rotate() const { return _rotate; }
    uint8_t ndots() const { return _ndots; }
    const Hosts &hosts() const { return _hosts; }
    /// The hosts table lists the name with an address of either family.
    bool exists(const char *name) const { return _hosts.lookup(name, 0) != nullptr; }

    // Setters: times below 0.1 s become 0.1 s and at least one attempt is made,
    // whether the value comes from the application or from resolv.conf.
    void addNameserver(const Ip &ip) { _nameservers.push_back(ip); }
    void timeout(double seconds) { _timeout = seconds < 0.1 ? 0.1 : seconds; }
    void interval(double seconds) { _interval = seconds < 0.1 ? 0.1 : seconds; }
    void attempts(size_t count) { _attempts = count < 1 ? 1 : count; }
    void rotate(bool rotate) { _rotate = rotate; }
    void ndots(uint8_t ndots) { _ndots = ndots; }
    void addSearchpath(const std::string &path) { _searchpaths.push_back(path); }
    Hosts &hosts() { return _hosts; }

private:
    std::vector<Ip> _nameservers;
    std::vector<std::string> _searchpaths;
    Hosts _hosts;
    double _timeout = 60;
    size_t _attempts = 5;
    double _interval = 2;
    bool _rotate = false;
    uint8_t _ndots = 1;
};

/// With true the system's /etc/resolv.conf (read leniently) and /etc/hosts, else the defaults.
std::shared_ptr<Config> createConfig(bool system);

} // namespace DNS
