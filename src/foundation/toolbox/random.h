#pragma once

namespace Norvander::Toolbox
{

/// A per-thread pseudo-random source; no lock and no system call after a thread's first call.
class Random
{
public:
    /// The calling thread's next number, in 0 ... 2147483646. Not for secrets.
    static int rand();
};

} // namespace Norvander::Toolbox
