#pragma once
/*
 * The values the delivery state and the broker layer share: `Status::Tag`, `Status::Tags` (a message's tags,
 * ordered and hashed by their bytes) and `Events::Message` (a console event, a JSON object led by "event"); tags
 * from a JSON array (shared strings: a message's `tags()`) or a broker header's field array (copied bytes, every
 * field).
 *
 * It links: amqp, foundation_json.
 */
#include "status/base/tag.h"

#include <memory>
#include <vector>

namespace AMQP
{
class Array;
}

namespace Status
{

/**
 * The tags of one message, in the order in which they appear in the message;
 * duplicates keep their places. Only strings count as tags: other elements are
 * skipped.
 */
class Tags : public std::vector<Tag>
{
public:
    Tags() = default;
    /// The string fields of a broker message's "tags" header, each copied into a new JSON string.
    explicit Tags(const AMQP::Array &array);
    /// The strings of a JSON array, sharing them; anything but an array gives no tags.
    explicit Tags(const Norvander::JSON::Value &value);
    virtual ~Tags();
};

} // namespace Status
