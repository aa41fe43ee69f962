#pragma once
#include "foundation/json/value.h"

namespace Log
{

/**
 * One delivery attempt as the log filter judges it, whether live (`AttemptJson`) or read back from the attempt
 * record file (`AttemptQrv`). Texts are null when the attempt lacks them and stay valid while the view and what it
 * looks at live. Never fails on missing or odd members.
 */
class Attempt
{
public:
    virtual ~Attempt() = default;

    /// The local IP address the attempt left from.
    virtual const char *from() const = 0;
    /// The remote IP address.
    virtual const char *to() const = 0;
    virtual const char *state() const = 0;
    virtual const char *result() const = 0;
    /// The recipient's domain in UTF-8 form.
    virtual const char *domain() const = 0;
    /// The description.
    virtual const char *message() const = 0;
    /// The IP pool that was used.
    virtual const char *pool() const = 0;
    /// The message's tags, normally an array of strings; null when none.
    virtual Norvander::JSON::Value tags() const = 0;
    /// Seconds since the epoch (UTC) with fraction; now when the attempt has no readable time.
    virtual double time() const = 0;
};

/// The UTF-8 domain of an address that must span the whole text; empty when it does not parse.
std::string domain(const char *text, size_t size);

} // namespace Log
