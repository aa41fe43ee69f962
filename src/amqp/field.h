#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

namespace AMQP
{

class OutBuffer;
class InBuffer;
class Array;
class Table;

/**
 * A typed AMQP value. Conversions to a type that the field does not hold give a neutral value (0, an
 * empty text, an empty array or table) instead of failing.
 */
class Field
{
public:
    virtual ~Field() = default;
    virtual std::unique_ptr<Field> clone() const = 0;
    /// Encoded octets of the value, without the type octet.
    virtual size_t size() const = 0;
    virtual void fill(OutBuffer &buffer) const = 0;
    virtual char typeID() const = 0;
    virtual void output(std::ostream &stream) const = 0;

    virtual operator const std::string &() const;
    virtual operator const char *() const { return nullptr; }
    virtual operator uint8_t() const { return 0; }
    virtual operator uint16_t() const { return 0; }
    virtual operator uint32_t() const { return 0; }
    virtual operator uint64_t() const { return 0; }
    virtual operator int8_t() const { return 0; }
    virtual operator int16_t() const { return 0; }
    virtual operator int32_t() const { return 0; }
    virtual operator int64_t() const { return 0; }
    virtual operator float() const { return 0; }
    virtual operator double() const { return 0; }
    virtual operator const Array &() const;
    virtual operator const Table &() const;

    virtual bool isInteger() const { return false; }
    virtual bool isDecimal() const { return false; }
    virtual bool isArray() const { return false; }
    virtual bool isTable() const { return false; }
    virtual bool isBoolean() const { return false; }
    virtual bool isString() const { return false; }
    virtual bool isVoid() const { return false; }

    /// Reads a type octet and the value after it; an unknown type octet gives an empty pointer.
    static std::unique_ptr<Field> decode(InBuffer &frame);

    /**
     * The field as it stands in a table or an array: type octet and value. Brokers read "s" as a 16-bit
     * integer and know no "U", so a short string goes out as a long string ("S") and a signed 16-bit
     * number as a signed 32-bit one ("I"); every other type goes out as it is.
     */
    size_t encodedSize() const;
    void encode(OutBuffer &buffer) const;
};

inline std::ostream &operator<<(std::ostream &stream, const Field &field)
{
    field.output(stream);
    return stream;
}

} // namespace AMQP
