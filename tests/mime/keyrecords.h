#pragma once
// DKIM key records as a DNS answer carries them, without a DNS server: for the DKIM and ARC tests and the benchmark.
#include "dns/dkimrecords.h"
#include "dns/resolver/response.h"

#include <string>
#include <vector>

/// A response with one TXT record per text, each cut into strings of 255 bytes as a long key is published.
inline std::vector<unsigned char> keyAnswer(const std::vector<std::string> &texts)
{
    std::vector<unsigned char> wire = {0, 1, 0x81, 0x80, 0, 1, 0, 0, 0, 0, 0, 0, 1, 'k', 0, 0, 16, 0, 1};
    wire[7] = static_cast<unsigned char>(texts.size());
    for (const std::string &text : texts)
    {
        const unsigned char answer[] = {0xc0, 12, 0, 16, 0, 1, 0, 0, 0, 60};
        wire.insert(wire.end(), answer, answer + sizeof answer);
        size_t length = text.size() + (text.size() + 254) / 255;
        wire.push_back(static_cast<unsigned char>(length >> 8));
        wire.push_back(static_cast<unsigned char>(length));
        for (size_t at = 0; at < text.size(); at += 255)
        {
            std::string piece = text.substr(at, 255);
            wire.push_back(static_cast<unsigned char>(piece.size()));
            wire.insert(wire.end(), piece.begin(), piece.end());
        }
    }
    return wire;
}

/// The records of one published text, as the resolver hands them over.
inline Norvander::Dns::DkimRecords published(const std::string &text)
{
    std::vector<unsigned char> wire = keyAnswer({text});
    return Norvander::Dns::DkimRecords(DNS::Response(wire.data(), wire.size()));
}
