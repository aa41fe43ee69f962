/*
 * Wraps one C++ number as a field that can be decoded, encoded, printed and converted to the other
 * numeric types. T selects at compile time both the InBuffer call that reads the value and the
 * OutBuffer overload that writes it, so the two directions stay matched in width. F is only
 * reported through typeID; neither reading nor filling touches the type code. Aliases may
 * therefore share T and differ in F alone, as ULongLong and Timestamp do.
 */
#pragma once
#include "amqp/field.h"
#include "amqp/inbuffer.h"
#include "amqp/outbuffer.h"
#include <cmath>
#include <limits>
#include <type_traits>

namespace AMQP
{

/// A number of type T with type code F.
template <typename T, char F> class NumericField : public Field
{
    T _value;

    // a floating value converted to an integer is truncated towards zero; out of range it saturates
    // (and NaN gives 0) instead of being undefined
    template <typename R> R as() const
    {
        // Only floating to integer conversions are clamped. Between integers the plain cast below
        // wraps: a UShort of 300 read as uint8_t gives 44.
        if constexpr (std::is_floating_point_v<T> && std::is_integral_v<R>)
        {
            // NaN fails both comparisons below, so it has to be caught before them or it would
            // reach the cast.
            if (std::isnan(_value)) return 0;
            // For uint8_t, -3.5 gives 0 here, 300.7 gives 255 on the next line, and 12.9 passes
            // both and is cut to 12.
            if (_value <= static_cast<T>(std::numeric_limits<R>::min())) return std::numeric_limits<R>::min();
            // The test includes equality because the limit may round up in T: the int32_t maximum
            // 2147483647 becomes 2147483648 as a float, which no longer fits.
            if (_value >= static_cast<T>(std::numeric_limits<R>::max())) return std::numeric_limits<R>::max();
        }
        return static_cast<R>(_value);
    }

    static T read(InBuffer &frame)
    {
        // The branches compare exact types, and whatever is not listed falls through to
        // nextDouble, so a new alias with another T needs its own branch.
        if constexpr (std::is_same_v<T, uint8_t>)
            return frame.nextUint8();
        else if constexpr (std::is_same_v<T, int8_t>)
            return frame.nextInt8();
        else if constexpr (std::is_same_v<T, uint16_t>)
            return frame.nextUint16();
        else if constexpr (std::is_same_v<T, int16_t>)
            return frame.nextInt16();
        else if constexpr (std::is_same_v<T, uint32_t>)
            return frame.nextUint32();
        else if constexpr (std::is_same_v<T, int32_t>)
            return frame.nextInt32();
        else if constexpr (std::is_same_v<T, uint64_t>)
            return frame.nextUint64();
        else if constexpr (std::is_same_v<T, int64_t>)
            return frame.nextInt64();
        else if constexpr (std::is_same_v<T, float>)
            return frame.nextFloat();
        else
            return frame.nextDouble();
    }

public:
    NumericField() : _value(0) {}
    NumericField(T value) : _value(value) {}
    // Reading starts at the number itself, so the type code must already have been consumed.
    explicit NumericField(InBuffer &frame) : _value(read(frame)) {}

    T value() const { return _value; }

    std::unique_ptr<Field> clone() const override { return std::make_unique<NumericField>(_value); }
    // Counts the value's octets only, without the type code.
    size_t size() const override { return sizeof(T); }
    void fill(OutBuffer &buffer) const override { buffer.add(_value); }
    char typeID() const override { return F; }
    void output(std::ostream &stream) const override
    {
        // One-octet values print as a character: 65 appears as numeric(A), while a Short of 65
        // appears as numeric(65).
        if constexpr (sizeof(T) == 1)
            stream << "numeric(" << static_cast<char>(_value) << ")";
        else
            stream << "numeric(" << _value << ")";
    }

    operator uint8_t() const override { return as<uint8_t>(); }
    operator uint16_t() const override { return as<uint16_t>(); }
    operator uint32_t() const override { return as<uint32_t>(); }
    operator uint64_t() const override { return as<uint64_t>(); }
    operator int8_t() const override { return as<int8_t>(); }
    operator int16_t() const override { return as<int16_t>(); }
    operator int32_t() const override { return as<int32_t>(); }
    operator int64_t() const override { return as<int64_t>(); }
    operator float() const override { return static_cast<float>(_value); }
    operator double() const override { return static_cast<double>(_value); }
    bool isInteger() const override { return std::is_integral_v<T>; }
};

using Octet = NumericField<int8_t, 'b'>;
using UOctet = NumericField<uint8_t, 'B'>;
using Short = NumericField<int16_t, 'U'>;
using UShort = NumericField<uint16_t, 'u'>;
using Long = NumericField<int32_t, 'I'>;
using ULong = NumericField<uint32_t, 'i'>;
using LongLong = NumericField<int64_t, 'L'>;
using ULongLong = NumericField<uint64_t, 'l'>;
using Timestamp = NumericField<uint64_t, 'T'>;
using Float = NumericField<float, 'f'>;
using Double = NumericField<double, 'd'>;

} // namespace AMQP
