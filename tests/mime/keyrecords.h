#pragma once
// DKIM key records as the resolver hands them over, without a DNS server: for the ARC tests and benchmark.
#include "dns/dkimrecords.h"
#include "dns/resolver/response.h"

#include <string>
#include <vector>

/// The TXT answer that publishes one record text (cut into strings of 255 bytes).
inline Norvander::Dns::DkimRecords published(const std::string &text)
{
    std::vector<unsigned char> wire = {0, 1,  0x81, 0x80, 0,    1,  0, 1,  0, 0, 0, 0, 1, 'k', 0,
                                       0, 16, 0,    1,    0xc0, 12, 0, 16, 0, 1, 0, 0, 0, 60};
    size_t length = text.size() + (text.size() + 254) / 255;
    wire.push_back(static_cast<unsigned char>(length >> 8));
    wire.push_back(static_cast<unsigned char>(length));
    for (size_t at = 0; at < text.size(); at += 255)
    {
        std::string piece = text.substr(at, 255);
        wire.push_back(static_cast<unsigned char>(piece.size()));
        wire.insert(wire.end(), piece.begin(), piece.end());
    }
    return Norvander::Dns::DkimRecords(DNS::Response(wire.data(), wire.size()));
}
