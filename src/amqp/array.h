#pragma once
#include "amqp/field.h"
#include <memory>
#include <vector>

namespace AMQP
{

/// Fields in insertion order. Copies are deep.
class Array : public Field
{
    std::vector<std::unique_ptr<Field>> _fields;

public:
    Array() = default;
    explicit Array(InBuffer &frame);
    Array(const Array &array);
    Array(Array &&array) noexcept = default;
    Array &operator=(const Array &array);
    Array &operator=(Array &&array) noexcept = default;
    ~Array() override = default;

    /// The element, or a shared empty short string when the index is not below `count()`.
    const Field &get(uint32_t index) const;
    uint32_t count() const { return static_cast<uint32_t>(_fields.size()); }
    void push_back(const Field &value) { _fields.push_back(value.clone()); }
    void pop_back()
    {
        if (!_fields.empty()) _fields.pop_back();
    }

    std::unique_ptr<Field> clone() const override { return std::make_unique<Array>(*this); }
    size_t size() const override;
    void fill(OutBuffer &buffer) const override;
    char typeID() const override { return 'A'; }
    void output(std::ostream &stream) const override;
// reached through a Field reference, which is what it is for
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wclass-conversion"
    operator const Array &() const override
    {
        return *this;
    }
#pragma GCC diagnostic pop
    bool isArray() const override
    {
        return true;
    }
};

} // namespace AMQP
