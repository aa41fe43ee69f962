#pragma once
/*
 * The removal trailer at the very end of a record file: the identifiers of
 * removed records, framed so that it can be found from the end:
 *
 *     00 94 5E 13 | N (4, big-endian) | N identifiers (8 each) | N | 00 94 5E 13
 *
 * A file whose last bytes do not hold a complete, consistent trailer has none,
 * and all of it is data. RawRemoved works on the stream of one reader or
 * writer, on its thread; it describes the file as it was when it was built,
 * updated only by its own add().
 */
#include "ferrolyn/identifier.h"

#include <cstdint>
#include <cstdio>
#include <functional>

namespace Ferrolyn
{

/// The fixed bytes of a trailer: the magic and the count at each end.
inline constexpr uint64_t overhead = 16;

class RawRemoved
{
public:
    /// Measures the file and looks for a trailer; SystemError or EofError when the stream fails. Moves the position.
    explicit RawRemoved(FILE *file);
    virtual ~RawRemoved() = default;

    /// The file's size less the trailer: where the records end.
    uint64_t length() const { return _length; }
    /// The trailer's size, 0 when there is none.
    uint64_t trailer() const { return _trailer; }
    /// The bytes of identifiers in the trailer.
    uint64_t data() const { return _trailer ? _trailer - overhead : 0; }
    uint64_t identifiers() const { return data() / Identifier::size; }

    /// Calls back with every identifier in file order; N, or -1 when the stream failed or the callback threw.
    int64_t traverse(FILE *file, const std::function<void(const Identifier &)> &callback) const;

    /**
     * Appends one identifier, creating the trailer when there is none; the stream is open for update. False after
     * a failed write, which may leave a trailer that reads as none until it is written again.
     */
    bool add(FILE *file, const Identifier &identifier);

private:
    uint64_t _length = 0;
    uint64_t _trailer = 0;
};

} // namespace Ferrolyn
