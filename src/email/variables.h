#pragma once
#include "foundation/json/value.h"
#include "tessarin/data.h"

#include <memory>

namespace Tessarin
{
class MapValue;
class VectorValue;
} // namespace Tessarin

namespace Email
{

class Message;

/**
 * The template variables of one message: the members of its "data" object,
 * with its envelope and recipient added under those names unless "data" has
 * members of its own by them. A "data" that is no object gives no variables,
 * and then nothing in the message is personalised. Built on the thread that
 * loads the message and dropped when personalisation is done.
 */
class Variables : public Tessarin::Data
{
public:
    /// Only a string `envelope` or `recipient` becomes a variable.
    Variables(const Norvander::JSON::Value &data, const Norvander::JSON::Value &envelope,
              const Norvander::JSON::Value &recipient);
    /// The record's current "data", envelope and recipient.
    explicit Variables(const Message *message);
    ~Variables() override = default;

    /// Whether "data" was an object.
    bool personalized;
};

/// JSON objects and arrays as template maps and lists, nested values converted alike.
std::shared_ptr<Tessarin::MapValue> processObject(const Norvander::JSON::Value &object);
std::shared_ptr<Tessarin::VectorValue> processArray(const Norvander::JSON::Value &array);

} // namespace Email
