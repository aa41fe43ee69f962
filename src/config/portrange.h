#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace Config
{

class Proxy;

/**
 * A list of ports: comma-separated ports or ranges "a-b" (both ends included,
 * expanded from the lower to the higher), blanks around items ignored, in the
 * order of the text. A port outside 1..65535 or not a number is refused.
 */
class PortRange : public std::vector<uint16_t>
{
public:
    explicit PortRange(const std::string &text);
    virtual ~PortRange() = default;
};

/// The ports of a key; an error names the key.
PortRange ports(const Proxy &proxy, const char *name, const char *fallback);

} // namespace Config
