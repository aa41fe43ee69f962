#pragma once
#include "foundation/json/value.h"

#include <string>

class LocalIps;

/**
 * Default sending addresses as a JSON array of canonical address texts, from
 * a configuration text split at "," and ";" (blanks at the start of a piece
 * skipped, empty pieces skipped). A piece that is not a numeric address
 * throws Norvander::Dns::GaiException.
 */
class DefaultIps : public Norvander::JSON::Value
{
public:
    explicit DefaultIps(const std::string &text);
    /// Only addresses of the set ("The IP <address> is not configured as a local address"); none given: the lowest.
    DefaultIps(const LocalIps &ips, const std::string &text);
};
