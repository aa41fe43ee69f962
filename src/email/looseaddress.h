#pragma once
#include "email/address.h"

#include <cstddef>

namespace Email
{

/**
 * The lenient address of SMTP envelopes and records: any text with an at sign
 * and a host name. The local part is everything before the last at sign, byte
 * for byte; the host is normalised through IDNA (a punycode host is stored in
 * its unicode form).
 */
class LooseAddress : public HeldAddress
{
public:
    /**
     * The text need not end in a NUL: only `size` bytes are read, so it may point
     * into a longer command line. Throws std::runtime_error "address must contain
     * '@' character", "missing local part", "invalid local part" (bytes that are no
     * UTF-8) or "invalid or empty hostname" (also for such bytes or a NUL in it);
     * the host name's IdnException passes through.
     */
    LooseAddress(const char *data, size_t size);
    ~LooseAddress() override = default;
};

} // namespace Email
