/*
 * Builds a DNS response in a fixed 4096-byte buffer: the constructor writes the 12-byte header and
 * the question, and each append adds one answer behind them. An append writes past _size first and
 * moves _size and the answer count only once the whole answer fits, so a failed one leaves the
 * visible message as it was. All names go through the same compressor, so its table has to match
 * what the buffer holds.
 */
#include "dns/resolver/fakeresponse.h"

#include "dns/resolver/constants.h"

#include "dns/resolver/ip.h"
#include "dns/resolver/message.h"
#include "dns/resolver/record.h"

#include <cstring>
#include <stdexcept>

namespace DNS
{

FakeResponse::FakeResponse(const Request &request, const Question &question)
{
    memset(_buffer, 0, 12);
    put16(_buffer, request.id());
    _buffer[2] = static_cast<unsigned char>(0x80 | (request.recursiondesired() ? 1 : 0)); // QR, opcode 0
    _buffer[3] = 0x80 | 0x20;                                                             // RA, AD
    put16(_buffer + 4, 1);
    // Four bytes stay reserved for the type and class written behind the name.
    int length = _compressor.add(question.name(), _buffer + _size, sizeof _buffer - _size - 4);
    if (length < 0) throw std::runtime_error("failed domain name compression");
    _size += size_t(length);
    put16(_buffer + _size, static_cast<unsigned>(question.type()));
    put16(_buffer + _size + 2, 1);
    _size += 4;
}

unsigned char *FakeResponse::answer(const char *name, int type)
{
    int length = _compressor.add(name, _buffer + _size, sizeof _buffer - _size);
    if (length < 0) return nullptr;
    // type, class, ttl and the data length
    if (_size + size_t(length) + 10 > sizeof _buffer) return nullptr;
    unsigned char *fixed = _buffer + _size + length;
    put16(fixed, static_cast<unsigned>(type));
    put16(fixed + 2, 1);
    memset(fixed + 4, 0, 4);
    // The data length follows type, class and TTL: after an owner name of 2 bytes it sits 10 bytes
    // past _size.
    return fixed + 8;
}

void FakeResponse::count()
{
    // The answer count lives in header bytes 6 and 7, which answers() reads back.
    put16(_buffer + 6, static_cast<unsigned>(answers() + 1));
}

bool FakeResponse::append(const char *name, const char *target)
{
    // A name of an answer that did not fit must leave the table again, or a later
    // name could be compressed against bytes that are about to be overwritten.
    Compressor saved = _compressor;
    unsigned char *length = answer(name, 12);
    unsigned char *data = length == nullptr ? nullptr : length + 2;
    int written = data == nullptr ? -1 : _compressor.add(target, data, sizeof _buffer - size_t(data - _buffer));
    if (written < 0)
    {
        _compressor = saved;
        return false;
    }
    // The target's length is known only after compression, so the length field is filled in last.
    put16(length, static_cast<unsigned>(written));
    _size = size_t(data - _buffer) + size_t(written);
    count();
    return true;
}

bool FakeResponse::append(const char *name, const Ip &ip)
{
    size_t size = ip.version() == 4 ? 4 : 16;
    Compressor saved = _compressor;
    unsigned char *length = answer(name, ip.version() == 4 ? 1 : 28);
    unsigned char *data = length == nullptr ? nullptr : length + 2;
    if (data == nullptr || size_t(data - _buffer) + size > sizeof _buffer)
    {
        _compressor = saved;
        return false;
    }
    put16(length, static_cast<unsigned>(size));
    memcpy(data, ip.data(), size);
    _size = size_t(data - _buffer) + size;
    count();
    return true;
}

} // namespace DNS
