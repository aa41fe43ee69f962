#pragma once
#include <cstddef>

namespace DNS
{

/// The names already written into one message being built, as ns_name_compress wants them.
class Compressor
{
public:
    explicit Compressor(unsigned char *message);
    // Copies are snapshots of the table, taken to undo an entry that did not fit.
    Compressor(const Compressor &) = default;
    Compressor &operator=(const Compressor &) = default;
    virtual ~Compressor() = default;

    /// The length written at destination, or a negative number when the name does not fit or cannot be encoded.
    int add(const char *name, unsigned char *destination, size_t space);

private:
    const unsigned char *_pointers[20] = {};
};

} // namespace DNS
