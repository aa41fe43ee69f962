#pragma once
#include "amqp/inbuffer.h"
#include <cstddef>

namespace AMQP
{

/// Scoped guard of one read: throws when too few octets remain, advances the cursor when it ends.
class BufferCheck
{
    InBuffer *_frame;
    size_t _size;

public:
    BufferCheck(InBuffer *frame, size_t size);
    BufferCheck(const BufferCheck &) = delete;
    BufferCheck &operator=(const BufferCheck &) = delete;
    ~BufferCheck() { _frame->_skip += _size; }
};

/// Scoped guard of one nesting level of tables and arrays while decoding.
class NestingCheck
{
    InBuffer *_frame;

public:
    explicit NestingCheck(InBuffer *frame);
    NestingCheck(const NestingCheck &) = delete;
    NestingCheck &operator=(const NestingCheck &) = delete;
    ~NestingCheck() { --_frame->_depth; }
};

} // namespace AMQP
