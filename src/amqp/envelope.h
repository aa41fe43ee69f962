#pragma once
#include "amqp/metadata.h"

namespace AMQP
{

/// An outgoing message: properties and a body that the caller keeps alive while it publishes.
class Envelope : public MetaData
{
protected:
    const char *_body;
    uint64_t _bodySize;

public:
    Envelope(const char *body, uint64_t size) : _body(body), _bodySize(size) {}
    Envelope(std::string_view body) : _body(body.data()), _bodySize(body.size()) {}
    const char *body() const { return _body; }
    uint64_t bodySize() const { return _bodySize; }
};

} // namespace AMQP
