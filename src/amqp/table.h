#pragma once
#include "amqp/field.h"
#include "amqp/fieldproxy.h"
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace AMQP
{

/// Named fields, kept and encoded in byte-wise order of their names. Copies are deep.
class Table : public Field
{
    std::map<std::string, std::unique_ptr<Field>> _fields;

public:
    Table() = default;
    /// Decodes; throws ProtocolException "frame out of range" when the table runs past the octets.
    explicit Table(InBuffer &frame);
    Table(const Table &table);
    Table(Table &&table) noexcept = default;
    Table &operator=(const Table &table);
    Table &operator=(Table &&table) noexcept = default;
    ~Table() override = default;

    /// Stores a copy of the field, replacing what was stored under the name.
    Table &set(const std::string &name, const Field &value);
    /// Stores the text as a long string.
    Table &set(const std::string &name, const char *value);
    /// The field under the name, or a shared empty short string when there is none.
    const Field &get(const std::string &name) const;
    bool contains(const std::string &name) const { return _fields.count(name) != 0; }
    std::vector<std::string> keys() const;
    FieldProxy<Table, std::string> operator[](const char *name) { return {this, name}; }
    FieldProxy<Table, std::string> operator[](const std::string &name) { return {this, name}; }

    std::unique_ptr<Field> clone() const override { return std::make_unique<Table>(*this); }
    size_t size() const override;
    void fill(OutBuffer &buffer) const override;
    char typeID() const override { return 'F'; }
    void output(std::ostream &stream) const override;
// reached through a Field reference, which is what it is for
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wclass-conversion"
    operator const Table &() const override
    {
        return *this;
    }
#pragma GCC diagnostic pop
    bool isTable() const override
    {
        return true;
    }
};

} // namespace AMQP
