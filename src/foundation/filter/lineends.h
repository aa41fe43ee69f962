#pragma once
#include <cstddef>

namespace Norvander::Filter
{

/// The scan that lets line-end conversion and body canonicalisation pass ordinary text on in whole runs.
class LineEnds
{
public:
    /**
     * The first byte in [data, limit) that is a CR not followed by an LF, an LF not preceded by a CR (an LF at
     * `data` always counts), or, with `blanks`, a tab or a space followed by a blank, a CR or an LF; else `limit`.
     * It looks one byte past each position, so limit[0] must be readable. Vector compares take 64 bytes a step
     * where the machine has them.
     */
    static const char *irregular(const char *data, const char *limit, bool blanks);
};

} // namespace Norvander::Filter
