#pragma once
#include <cstddef>
#include <string>

namespace Result
{

/**
 * An enhanced status code ("5.7.1", may be empty) and a description that
 * points into the caller's text (not copied; may be null). Lives only while a
 * result is built from it.
 */
class Extended
{
public:
    Extended(std::string status, const char *description, size_t length)
        : status(std::move(status)), description(description), length(length)
    {
    }
    /// A remote reply: a leading "d.d.d" and one white-space character become the status.
    Extended(const char *reply, size_t size);
    virtual ~Extended() = default;

    std::string status;
    const char *description;
    size_t length;
};

} // namespace Result
