#pragma once
#include "dns/resolver/bits.h"

#include <cstddef>
#include <cstdint>

namespace DNS
{

class Response;
class Question;

/// The bytes of one outgoing query, in a fixed buffer; copied by value.
class Query
{
public:
    /**
     * Opcode 0 (query) or 4 (notify); `data` is the extra name of a notify.
     * Throws "invalid type passed to dns query", "invalid dns operation",
     * "failed domain name compression" or "failed data name compression".
     */
    Query(int opcode, const char *name, int type, const Bits &bits, const unsigned char *data = nullptr);
    Query(const Query &) = default;
    Query &operator=(const Query &) = default;
    virtual ~Query() = default;

    const unsigned char *data() const { return _buffer; }
    size_t size() const { return _size; }
    uint16_t id() const { return static_cast<uint16_t>(_buffer[0] << 8 | _buffer[1]); }
    int opcode() const { return (_buffer[2] >> 3) & 0x0f; }
    size_t questions() const { return static_cast<size_t>(_buffer[4] << 8 | _buffer[5]); }
    size_t remaining() const { return sizeof _buffer - _size; }

    /// Same identifier and the same questions (names without regard to case).
    bool matches(const Response &response) const;
    bool contains(const Question &question) const;

private:
    unsigned char _buffer[272];
    size_t _size = 0;
};

} // namespace DNS
