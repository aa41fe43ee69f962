#pragma once
#include "foundation/filter/filter.h"

namespace Norvander::Mime
{

class ContentTransferEncoding;

/// What a receiving peer takes: 8-bit data or not, and the (maximum, preferred) line lengths.
class Capabilities
{
public:
    Capabilities() = default;
    explicit Capabilities(bool eightbit) : eightbit(eightbit) {}
    Capabilities(const Capabilities &) = default;
    Capabilities &operator=(const Capabilities &) = default;
    virtual ~Capabilities() = default;

    /// A plain peer; created on first use, immutable, readable from any thread.
    static const Capabilities &standard();
    /// A peer that takes 8-bit data (8BITMIME).
    static const Capabilities &utf8();

    /// Whether a body in that transfer encoding may be sent as it is.
    bool compatible(const ContentTransferEncoding &encoding) const;

    bool eightbit = false;
    /// Only header line encoding reads it; false in every instance the system makes.
    bool reserved = false;
    Filter::BufferSize lengths{998, 78};
};

} // namespace Norvander::Mime
