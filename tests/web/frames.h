// Reading what a server writes to a raw WebSocket client, one frame at a time.
#pragma once

#include "httpd/fixture.h"

#include <cstdint>
#include <string>

namespace Testing
{

struct Frame
{
    /// -1 once the stream ended.
    int opcode;
    bool final;
    std::string payload;
};

/// One unmasked frame as a server sends it.
inline Frame receive(Client &client)
{
    const std::string head = client.read(2);
    if (head.size() < 2) return {-1, false, ""};
    uint64_t length = static_cast<unsigned char>(head[1]) & 0x7f;
    if (length >= 126)
    {
        const size_t extension = length == 126 ? 2 : 8;
        length = 0;
        for (char c : client.read(extension))
            length = (length << 8) | static_cast<unsigned char>(c);
    }
    const auto first = static_cast<unsigned char>(head[0]);
    return {first & 0x0f, (first & 0x80) != 0, client.read(static_cast<size_t>(length))};
}

} // namespace Testing
