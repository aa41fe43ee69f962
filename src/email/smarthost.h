#pragma once
#include "dns/hostname.h"
#include "foundation/json/value.h"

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
class Smarthost
{
public:
    /// Throws the host-name exception of an invalid "hostname".
    Smarthost(const Norvander::JSON::Value &value, const Config::Email &config);
    virtual ~Smarthost() = default;

    const Norvander::JSON::Value &value() const { return _value; }
    /// The rewrite to another smarthost: a "hostname" that gives no host name leaves none, it never throws.
    void assign(const Norvander::JSON::Value &value);
    /// The value is the record's member still: no `assign` since.
    bool recorded() const { return !_assigned; }
    /// The record's host name; empty without one.
    const Norvander::Dns::Hostname &hostname() const { return _hostname; }
    /// The configured smarthost's host name, used while the record has no "smarthost"; empty: none.
    const std::string &configured() const;

    /// 25 when neither the record nor the configuration names one.
    long port() const;
    /// Null when there is none.
    const char *username() const;
    const char *password() const;

private:
    Norvander::JSON::Value _value;
    const Config::Email &_config;
    Norvander::Dns::Hostname _hostname;
    bool _assigned = false;
};

} // namespace Email
