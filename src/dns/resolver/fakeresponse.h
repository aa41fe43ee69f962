#pragma once
#include "dns/resolver/compressor.h"

#include <cstddef>

namespace DNS
{

class Ip;
class Question;
class Request;

/// A response built in memory, for answers from the hosts file.
class FakeResponse
{
public:
    /// Status NOERROR with the request's identifier and this question; throws "failed domain name compression".
    FakeResponse(const Request &request, const Question &question);
    FakeResponse(const FakeResponse &) = delete;
    FakeResponse &operator=(const FakeResponse &) = delete;
    virtual ~FakeResponse() = default;

    const unsigned char *data() const { return _buffer; }
    size_t size() const { return _size; }
    size_t answers() const { return static_cast<size_t>(_buffer[6] << 8 | _buffer[7]); }

    /// A PTR answer; false (and nothing added) when it does not fit.
    bool append(const char *name, const char *target);
    /// An A or AAAA answer; false (and nothing added) when it does not fit.
    bool append(const char *name, const Ip &ip);

private:
    /// Writes the owner name and the fixed fields; returns where the data length goes, or null.
    unsigned char *answer(const char *name, int type);
    void count();

    unsigned char _buffer[4096];
    size_t _size = 12;
    Compressor _compressor{_buffer};
};

} // namespace DNS
