/*
 * Expands one possibly compressed name with ns_name_uncompress and keeps how many bytes it took in
 * the message.
 */
#include "dns/resolver/decompressed.h"

#include <resolv.h>

#include <cstring>
#include <stdexcept>

namespace DNS
{

Decompressed::Decompressed(const unsigned char *start, const unsigned char *end, const unsigned char *position)
{
    int result = ns_name_uncompress(start, end, position, _buffer, sizeof _buffer);
    if (result < 0) throw std::runtime_error("failed to decompress name");
    // ns_name_uncompress writes the root as a dot.
    if (strcmp(_buffer, ".") == 0) _buffer[0] = '\0';
    _consumed = static_cast<size_t>(result);
}

} // namespace DNS
