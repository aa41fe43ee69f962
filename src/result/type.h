#pragma once

namespace Result
{

/// The kind of outcome; `types` holds the names, in this order, and ends with null.
enum class Type
{
    Accepted,
    Timeout,
    Lost,
    Error,
    Invalid,
};

extern const char *const types[];

} // namespace Result
