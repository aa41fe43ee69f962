#pragma once
#include "foundation/json/value.h"

namespace Config
{
class Dsn;
}

namespace Email
{

class JsonAddress;
class RoutingKeys;

/**
 * What delivery status notifications the sender asked for: the record's "dsn"
 * object, else the configured defaults. Texts point into the kept JSON or the
 * configuration and live as long as this object.
 */
class Dsn final
{
public:
    enum Flag
    {
        Success = 1,
        Failure = 2,
        Delay = 4,
    };

    /// Flags are parsed only for a parsed envelope and a configured DSN routing key: else nothing is ever sent.
    Dsn(const JsonAddress &envelope, const Norvander::JSON::Value &dsn, const RoutingKeys &keys,
        const Config::Dsn &defaults);

    Norvander::JSON::Value json;
    /// Null or a text.
    const char *notify = nullptr;
    /// Without its address type ("rfc822;"); null when absent.
    const char *orcpt = nullptr;
    const char *ret = nullptr;
    const char *envid = nullptr;
    int flags = 0;
    /// Exactly "HDRS", case and all.
    bool headersOnly = false;
};

} // namespace Email
