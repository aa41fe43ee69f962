#pragma once

namespace Norvander::Dns
{

/**
 * Failure kinds of lookups. The numbers are stored and compared by callers;
 * 1 to 3 are temporary (a later attempt may succeed).
 */
enum class Error : int
{
    NoError = 0,
    ServerFailure = 1,
    Timeout = 2,
    TemporaryFailure = 3,
    NxDomain = 4,
    NoData = 5,
    SystemError = 6,
    Unknown = 7,
};

/// The fixed text of a kind ("Unknown Error" for kinds without one).
const char *describe(Error kind);

} // namespace Norvander::Dns
