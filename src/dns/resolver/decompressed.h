#pragma once
#include <cstddef>

namespace DNS
{

/// One name read from a position in a message; the root comes out as "".
class Decompressed
{
public:
    /// Throws "failed to decompress name".
    Decompressed(const unsigned char *start, const unsigned char *end, const unsigned char *position);
    virtual ~Decompressed() = default;

    /// The bytes the name took at the position (a compression pointer counts 2).
    size_t consumed() const { return _consumed; }
    operator const char *() const { return _buffer; }
    const char *data() const { return _buffer; }

private:
    char _buffer[1025];
    size_t _consumed;
};

} // namespace DNS
