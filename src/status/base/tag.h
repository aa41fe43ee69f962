#pragma once
/*
 * The small value types that the whole delivery state and the broker layer share:
 * a message's tags (`Status::Tag`, `Status::Tags`), by which pauses, forced errors,
 * parking queues, counters and console subscriptions are keyed, and the console's
 * live event (`Events::Message`). Plain values: any thread may make and read them,
 * one thread at a time per object.
 */
#include "foundation/json/value.h"

#include <cstddef>
#include <functional>
#include <string_view>

namespace Status
{

/**
 * One tag of a message: a JSON string value, shared with the record it came
 * from, and its text. Tags compare and hash by the bytes of their texts, so maps
 * keyed by tags iterate in byte order and "A" and "a" are different tags. A tag
 * from a broker header may hold a NUL byte: comparisons take every byte, also
 * those behind it, so "a\0b" is neither "a" nor "a\0c".
 */
class Tag
{
public:
    /// Shares the value; the text is its string (its JSON text when not a string, null for null).
    explicit Tag(const Norvander::JSON::Value &value);
    /// Shares the other's value and takes its text again.
    Tag(const Tag &other);
    Tag &operator=(const Tag &other);
    virtual ~Tag();

    const Norvander::JSON::Value &value() const { return _value; }
    /// Owned by the value; valid while the tag lives.
    const char *text() const { return _text; }
    /// Every byte of the text.
    std::string_view bytes() const { return {_text ? _text : "", _size}; }

    bool operator==(const Tag &other) const { return bytes() == other.bytes(); }
    bool operator<(const Tag &other) const { return bytes() < other.bytes(); }

private:
    Norvander::JSON::Value _value;
    const char *_text;
    size_t _size;
};

} // namespace Status

/// The standard hash of the tag's text as a string.
template <> struct std::hash<Status::Tag>
{
    size_t operator()(const Status::Tag &tag) const { return std::hash<std::string_view>()(tag.bytes()); }
};
