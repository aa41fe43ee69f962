#include "rabbitmq/decompressor.h"

#include <algorithm>
#include <strings.h>
#include <utility>

namespace RabbitMQ
{

Decompressor::Decompressor() : _gunzip(false, this) {}

Decompressor::~Decompressor() = default;

void Decompressor::begin()
{
    _gzip = false;
    _gunzip.reset(false);
    _tokenizer.reset();
    _value = Norvander::JSON::Value();
    _failed = false;
    _size = 0;
    _prefix.clear();
}

void Decompressor::encoding(std::string_view encoding)
{
    // "identity", an empty or a missing encoding, and encodings nobody asked for, are all read as plain JSON
    _gzip = encoding.size() == 4 && strncasecmp(encoding.data(), "gzip", 4) == 0;
}

void Decompressor::add(const char *data, size_t size)
{
    _size += size;
    if (_gzip)
        _gunzip.process(data, size, false);
    else
        append(data, size, false);
}

Norvander::JSON::Value Decompressor::finish()
{
    if (!_gzip) return _value;
    _gunzip.flush();
    // a stream cut short decodes to a shorter text that may well be JSON: only the trailer vouches for it
    return _gunzip.complete() ? _value : Norvander::JSON::Value();
}

size_t Decompressor::append(const char *data, size_t size, bool)
{
    if (size == 0 || data == nullptr) return size;
    if (_prefix.size() < prefixed) _prefix.append(data, std::min(size, prefixed - _prefix.size()));
    if (_failed) return size;
    // one JSON text per body: white space may follow the record, a second text makes the body no JSON at all
    Norvander::JSON::Value value = _tokenizer.parse(data, size);
    if (_tokenizer.failed())
    {
        _failed = true;
        _value = Norvander::JSON::Value();
    }
    else if (value.type() != fjson_type_null)
        _value = std::move(value);
    return size;
}

} // namespace RabbitMQ
