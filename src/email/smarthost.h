#pragma once
#include "dns/hostname.h"
#include "foundation/json/value.h"

#include <memory>

namespace Config
{
class Email;
}

namespace Email
{

/**
 * Where a message goes instead of its recipient's MX: the record's "smarthost"
 * object, else the configured smarthost settings.
 */
class Smarthost final
{
public:
    /// Throws the host-name exception of an invalid "hostname".
    Smarthost(const Norvander::JSON::Value &value, const Config::Email &config);

    const Norvander::JSON::Value &value() const { return _named != nullptr ? _named->value : none; }
    /// The rewrite to another smarthost: a "hostname" that gives no host name leaves none, it never throws.
    void assign(const Norvander::JSON::Value &value);
    /// The value is the record's member still: no `assign` since.
    bool recorded() const { return !_assigned; }
    /// The record's host name; empty without one.
    const Norvander::Dns::Hostname &hostname() const { return _named != nullptr ? _named->hostname : nohost; }
    /// The configured smarthost's host name, used while the record has no "smarthost"; empty: none.
    const std::string &configured() const;

    /// 25 when neither the record nor the configuration names one.
    long port() const;
    /// Null when there is none.
    const char *username() const;
    const char *password() const;

private:
    /// Only a message that names a smarthost (or was given one) holds these.
    struct Named
    {
        Norvander::JSON::Value value;
        Norvander::Dns::Hostname hostname;
    };
    static const Norvander::JSON::Value none;
    static const Norvander::Dns::Hostname nohost;

    /// Shared by copies: `assign` makes another.
    std::shared_ptr<const Named> _named;
    const Config::Email &_config;
    bool _assigned = false;
};

} // namespace Email
