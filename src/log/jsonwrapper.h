#pragma once
#include "foundation/json/value.h"
#include "tessarin/value.h"

namespace Log
{

/**
 * A JSON value as a template value, for log formats: members are named with "_" for "-" ($json.message_id reads
 * "message-id"), members and elements are wrapped again to any depth, and null prints as "-". Shares the JSON value;
 * read on one thread at a time.
 */
class JsonWrapper : public Tessarin::Value
{
public:
    explicit JsonWrapper(const Norvander::JSON::Value &value) : _value(value) {}
    ~JsonWrapper() override = default;

    std::string toString() const override;
    int64_t toInteger() const override;
    bool toBoolean() const override;
    double toDouble() const override;
    size_t memberCount() const override;
    Tessarin::VariantValue member(const char *name, size_t size) const override;
    Tessarin::VariantValue member(size_t index) const override;
    using Tessarin::Value::member;

private:
    Norvander::JSON::Value _value;
};

} // namespace Log
