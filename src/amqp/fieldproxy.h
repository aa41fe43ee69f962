/*
 * Turns assignment to a named entry into set() on the container, after wrapping a bool or a text
 * in a field class, and reads through get(). The container is held by raw pointer and must outlive
 * the proxy.
 */
#pragma once
#include "amqp/booleanset.h"
#include "amqp/stringfield.h"
#include <string>

namespace AMQP
{

/// The value of `Table::operator[]`: each assignment stores a value under the name.
template <typename T, typename I> class FieldProxy
{
    T *_source;
    I _index;

public:
    FieldProxy(T *source, I index) : _source(source), _index(std::move(index)) {}

    FieldProxy &operator=(bool value)
    {
        _source->set(_index, BooleanSet(value));
        return *this;
    }
    // Without this overload a string literal would convert to bool rather than to std::string.
    FieldProxy &operator=(const char *value)
    {
        _source->set(_index, LongString(value));
        return *this;
    }
    FieldProxy &operator=(const std::string &value)
    {
        _source->set(_index, LongString(value));
        return *this;
    }
    FieldProxy &operator=(const Field &value)
    {
        _source->set(_index, value);
        return *this;
    }
    operator const Field &() const { return _source->get(_index); }
};

} // namespace AMQP
