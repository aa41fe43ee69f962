#pragma once
// The text of what a parse throws, for tables of error cases.
#include <exception>
#include <functional>
#include <string>

/// What `parse` throws (any std::exception), or "" when it does not throw.
inline std::string thrown(const std::function<void()> &parse)
{
    try
    {
        parse();
    }
    catch (const std::exception &error)
    {
        return error.what();
    }
    return "";
}
