#pragma once
// Hand-made DNS responses for the record tests: one question, then answers
// whose data is given byte for byte, so malformed records can be written.
#include "dns/resolver/message.h"

#include <arpa/nameser.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Wire
{

using Bytes = std::vector<unsigned char>;

/// A name in wire form, uncompressed.
inline Bytes name(const std::string &text)
{
    Bytes result;
    size_t start = 0;
    while (start < text.size())
    {
        size_t dot = text.find('.', start);
        if (dot == std::string::npos) dot = text.size();
        result.push_back(static_cast<unsigned char>(dot - start));
        result.insert(result.end(), text.begin() + start, text.begin() + dot);
        start = dot + 1;
    }
    result.push_back(0);
    return result;
}

/// Character-strings as in TXT data: a length byte before each.
inline Bytes strings(const std::vector<std::string> &parts)
{
    Bytes result;
    for (const std::string &part : parts)
    {
        result.push_back(static_cast<unsigned char>(part.size()));
        result.insert(result.end(), part.begin(), part.end());
    }
    return result;
}

inline Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Answer
{
    uint16_t type;
    Bytes data;
    uint32_t ttl = 60;
};

/// A NOERROR response to "question" with the answers, all owned by the question name.
class Response
{
public:
    Response(const std::string &question, uint16_t qtype, const std::vector<Answer> &answers)
    {
        _bytes = {0x12, 0x34, 0x81, 0x80, 0, 1, 0, static_cast<unsigned char>(answers.size()), 0, 0, 0, 0};
        _bytes = _bytes + name(question);
        put16(qtype);
        put16(ns_c_in);
        for (const Answer &answer : answers)
        {
            _bytes.push_back(0xc0); // the question's name at offset 12
            _bytes.push_back(12);
            put16(answer.type);
            put16(ns_c_in);
            put16(static_cast<uint16_t>(answer.ttl >> 16));
            put16(static_cast<uint16_t>(answer.ttl));
            put16(static_cast<uint16_t>(answer.data.size()));
            _bytes = _bytes + answer.data;
        }
        _message = std::make_unique<DNS::Response>(_bytes.data(), _bytes.size());
    }

    operator const DNS::Response &() const { return *_message; }
    ns_msg *handle() const { return _message->handle(); }

private:
    void put16(uint16_t value)
    {
        _bytes.push_back(static_cast<unsigned char>(value >> 8));
        _bytes.push_back(static_cast<unsigned char>(value));
    }

    Bytes _bytes;
    std::unique_ptr<DNS::Response> _message;
};

} // namespace Wire
