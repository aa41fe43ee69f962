#pragma once
#include "log/attempt.h"

namespace Email
{
class Message;
}

namespace Log
{

/**
 * A live attempt as one JSON object: the result's members, the message's addresses and tags, the recipient's
 * domain and the attempt number. Member values are shared with the message and the result, not copied. Built once
 * per written record on the attempt log's thread, for the filter and as what live monitors send.
 */
class AttemptJson : public Attempt
{
public:
    AttemptJson(const Email::Message &message, unsigned long attempt, const Norvander::JSON::Value &result);

    const char *from() const override { return _json["from"].c_str(); }
    const char *to() const override { return _json["to"].c_str(); }
    const char *state() const override { return _json["state"].c_str(); }
    const char *result() const override { return _json["result"].c_str(); }
    const char *domain() const override { return _json["domain"].c_str(); }
    const char *message() const override { return _json["description"].c_str(); }
    const char *pool() const override { return _json["pool"].c_str(); }
    Norvander::JSON::Value tags() const override { return _json["tags"]; }
    double time() const override;

    /// The object itself; a monitor may add members of its own before it sends it.
    Norvander::JSON::Value &json() { return _json; }
    const Norvander::JSON::Value &json() const { return _json; }

private:
    Norvander::JSON::Value _json;
};

} // namespace Log
