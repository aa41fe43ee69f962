#include "email/kspropertymap.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace Email
{

bool Compare::icase::operator()(const std::string &a, const std::string &b) const
{
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

bool KsValueProperty::process(const std::string &value, Norvander::JSON::Value &record) const
{
    record.set(_name.c_str(), Norvander::JSON::Value(value));
    return true;
}

bool KsArrayProperty::process(const std::string &value, Norvander::JSON::Value &record) const
{
    Norvander::JSON::Value array = record[_name.c_str()];
    if (array.type() != fjson_type_array) array = Norvander::JSON::Value(fjson_type_array);
    array.append(Norvander::JSON::Value(value));
    record.set(_name.c_str(), array);
    return true;
}

bool KsObjectProperty::process(const std::string &value, Norvander::JSON::Value &record) const
{
    Norvander::JSON::Value object = record[_name.c_str()];
    if (object.type() != fjson_type_object) object = Norvander::JSON::Value(fjson_type_object);
    object.set(_key.c_str(), Norvander::JSON::Value(value));
    record.set(_name.c_str(), object);
    return true;
}

bool KsSeparatedProperty::process(const std::string &value, Norvander::JSON::Value &record) const
{
    const bool present = record.contains(_name.c_str());
    Norvander::JSON::Value remembered = record[_name.c_str()];
    Norvander::JSON::Value array;
    const char *position = value.c_str();
    while (isspace(static_cast<unsigned char>(*position)))
        ++position;
    while (isdigit(static_cast<unsigned char>(*position)))
    {
        errno = 0;
        long number = strtol(position, nullptr, 10);
        bool overflow = errno == ERANGE || number > INT32_MAX;
        if (number != 0 && !overflow)
        {
            if (array.type() != fjson_type_array)
                array = remembered.type() == fjson_type_array ? remembered : Norvander::JSON::Value(fjson_type_array);
            array.append(Norvander::JSON::Value(static_cast<int32_t>(number)));
        }
        const char *separator = strchr(position, _separator);
        if (separator == nullptr) break;
        position = separator + 1;
        while (isspace(static_cast<unsigned char>(*position)))
            ++position;
    }
    if (array.type() == fjson_type_array)
        record.set(_name.c_str(), array);
    else
        record.set(_name.c_str(), present ? remembered : Norvander::JSON::Value());
    return true;
}

KsPropertyMap::KsPropertyMap()
{
    auto value = [this](const char *header, const char *property)
    { _properties.emplace(header, std::make_unique<KsValueProperty>(property)); };
    auto array = [this](const char *header, const char *property)
    { _properties.emplace(header, std::make_unique<KsArrayProperty>(property)); };
    auto object = [this](const char *header, const char *property, const char *key)
    { _properties.emplace(header, std::make_unique<KsObjectProperty>(property, key)); };

    value("envelope", "envelope");
    array("ip", "ips");
    value("keepbody", "keepmime");
    value("keepmime", "keepmime");
    value("maxattempts", "maxattempts");
    value("account", "account");
    value("campaign", "campaign");
    value("maxdelivertime", "maxdelivertime");
    object("results-queue", "queues", "results");
    object("failure-queue", "queues", "failure");
    object("success-queue", "queues", "success");
    object("retry-queue", "queues", "retry");
    object("dsn-queue", "queues", "dsn");
    value("delayed", "delayed");
    object("smarthost-hostname", "smarthost", "hostname");
    object("smarthost-port", "smarthost", "port");
    object("smarthost-username", "smarthost", "username");
    object("smarthost-password", "smarthost", "password");
    value("inlinecss", "inlinecss");
    object("dsn-notify", "dsn", "notify");
    object("dsn-orcpt", "dsn", "orcpt");
    object("dsn-ret", "dsn", "ret");
    object("dsn-envid", "dsn", "envid");
    array("tag", "tags");
    _properties.emplace("retries", std::make_unique<KsSeparatedProperty>("retries", ','));
    value("security", "security");
    value("until", "until");
    value("tracing", "tracing");
    // the member that the choice of sending IPs reads, in its own letter case whatever the header's
    value("pool", "pool");

    // "ips", "queues" and "tags" are only reached through the headers of the table, which keep their shape
    _refused = {"recipient", "seen", "ips", "key", "body", "results", "queues", "tags", "trace",
                // written by the received record itself, after the headers
                "extracted", "mime"};
}

bool KsPropertyMap::process(const std::string &name, const std::string &value, Norvander::JSON::Value &record) const
{
    static const Names none;
    return process(name, value, record, none);
}

bool KsPropertyMap::process(const std::string &name, const std::string &value, Norvander::JSON::Value &record,
                            const Names &kept) const
{
    auto property = _properties.find(name);
    if (property != _properties.end()) return property->second->process(value, record);
    if (_refused.contains(name) || kept.contains(name)) return false;
    record.set(name.c_str(), Norvander::JSON::Value(value));
    return true;
}

} // namespace Email
