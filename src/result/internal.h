#pragma once
#include "result/type.h"

namespace Result
{

/// The errors the system reports itself; `internals` gives each its type, enhanced status and text.
enum class Internal
{
    InvalidJson,
    MissingDestination,
    BadDestination,
    MissingBodyJson,
    MissingBodyStorage,
    InvalidResponsive,
    InvalidMime,
    Expired,
    AttemptsExhausted,
    RewriteFailed,
    RewriteDelayed,
    LimitsReached,
    NoPool,
    NoSourceIp,
    LookupTemporary,
    LookupServfail,
    LookupTimeout,
    LookupNoDomain,
    LookupNoAddress,
    LookupFamilyMismatch,
    ConnectNoResponse,
    ConnectRefused,
    ResponseTimeout,
    ConnectionLost,
    PersonalizationError,
    StarttlsUnsupported,
    StarttlsInsecure,
    OutOfTurn,
};

struct InternalError
{
    /// Not derived from the status class: a rewrite's delay is an "error" with a 4.x.x status.
    Type type;
    const char *status;
    const char *description;
};

/// Indexed by Internal.
extern const InternalError internals[28];

inline const InternalError &internal(Internal code)
{
    return internals[static_cast<int>(code)];
}

} // namespace Result
