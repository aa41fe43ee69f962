#pragma once
/*
 * The framing of a record file, little-endian throughout:
 *
 *     split  = header (24) | blocks | end marker (8) | unused up to the split size
 *     header = flags (1) "QRV" | LZ4 major version (4) | split size (8) | block size (4) | CRC of the 20 bytes (4)
 *     block  = word (4: length, bit 31 set = stored as is) | data | CRC of word and data (4)
 *     end    = FF FF FF FF | chain value (4)
 *
 * Flags bit 0 set: the split's records carry no checksum. A header beginning "SLZ4" is the older form of a split
 * without checksums. The chain value starts at the header's CRC and runs over each block's CRC bytes.
 */
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace Ferrolyn
{

/// The block word of an end marker.
inline constexpr uint32_t endMarker = 0xFFFFFFFF;
/// Set in a block word: the data is stored as it is, not LZ4-compressed.
inline constexpr uint32_t storedBit = 0x80000000;

class SplitHeader
{
public:
    static constexpr size_t size = 24;

    /// The header this system writes; the version is that of the loaded liblz4.
    SplitHeader(bool checksums, uint64_t split, uint32_t block);
    /// Reads one header at the stream's position: EofError at end of file, SystemError after a failed read,
    /// HeaderError when its first word is neither form.
    explicit SplitHeader(FILE *file);
    virtual ~SplitHeader() = default;

    /// Whether the split's records carry their checksum.
    bool checksums() const { return (word & 1) == 0; }
    /// The 24 bytes at out.
    void store(char *out) const;

    uint32_t word;
    uint32_t version;
    uint64_t split;
    uint32_t block;
    uint32_t checksum;
};

} // namespace Ferrolyn
