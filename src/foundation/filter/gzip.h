#pragma once
#include "foundation/filter/filter.h"

#include <zlib.h>

namespace Norvander::Filter
{

/**
 * Compresses into the gzip format, or into a raw deflate stream. The trailer is
 * written when the filter is destroyed; flush() ends the current block with a sync
 * flush and does not flush the next sink. Compression errors are not reported.
 */
class Gzip : public Filter
{
public:
    /// Throws std::runtime_error when zlib is missing or refuses the stream.
    Gzip(bool raw, Result *next);
    ~Gzip() override;

    using Filter::process;
    size_t process(const char *data, size_t size, bool stable) override;
    size_t flush() override;

    /// Drops the current stream without finishing it and starts a fresh one.
    bool reset(bool raw);
    /**
     * Finishes the current stream (the rest and the trailer go to the next sink)
     * and starts the next one with the same settings and the same memory, which is
     * much cheaper than a new filter for each of many small streams. False when
     * zlib refuses the new stream.
     */
    bool finish();

private:
    size_t run(int flush);
    /// Runs deflate with Z_FINISH until the trailer is out.
    void end();

    z_stream _stream{};
};

} // namespace Norvander::Filter
