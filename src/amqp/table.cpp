/*
 * Converts between the wire form of a table and a map that owns its fields. Decoding takes a
 * four-octet length and then pairs of name and typed field until that length is used up; encoding
 * writes the same layout back from the map. The length prefix comes from size(), so size() and
 * fill() must count the same octets.
 */
#include "amqp/table.h"
#include "amqp/outbuffer.h"
#include "amqp/stringfield.h"

namespace AMQP
{

namespace
{
const Field &emptyField()
{
    static const ShortString empty;
    return empty;
}
} // namespace

Table::Table(InBuffer &frame)
{
    // an unsigned counter that must reach exactly zero; every pass consumes octets, so a table whose
    // count does not fit its entries ends in "frame out of range"
    uint32_t remaining = frame.nextUint32();
    while (remaining != 0)
    {
        ShortString name(frame);
        // The name's size covers its length octet and text, and the added 1 is the type octet:
        // "abc" takes 4 + 1 = 5.
        remaining -= static_cast<uint32_t>(name.size() + 1);
        auto field = Field::decode(frame);
        if (!field) continue;
        remaining -= static_cast<uint32_t>(field->size());
        // When a name occurs twice, the later entry replaces the earlier one.
        _fields[name.value()] = std::move(field);
    }
}

Table::Table(const Table &table) : Field()
{
    for (const auto &[name, field] : table._fields)
        _fields.emplace(name, field->clone());
}

Table &Table::operator=(const Table &table)
{
    if (this == &table) return *this;
    // Cloning finishes before the old fields are given up, so an exception while copying leaves
    // this table unchanged.
    Table copy(table);
    _fields = std::move(copy._fields);
    return *this;
}

Table &Table::set(const std::string &name, const Field &value)
{
    // The clone is made before the old field is destroyed, so the value may be the very field
    // stored here.
    _fields[name] = value.clone();
    return *this;
}

Table &Table::set(const std::string &name, const char *value)
{
    return set(name, LongString(value));
}

const Field &Table::get(const std::string &name) const
{
    auto iter = _fields.find(name);
    return iter == _fields.end() ? emptyField() : *iter->second;
}

std::vector<std::string> Table::keys() const
{
    std::vector<std::string> result;
    result.reserve(_fields.size());
    for (const auto &entry : _fields)
        result.push_back(entry.first);
    return result;
}

size_t Table::size() const
{
    size_t result = 4;
    for (const auto &[name, field] : _fields)
        result += ShortString(name).size() + field->encodedSize();
    return result;
}

void Table::fill(OutBuffer &buffer) const
{
    // The prefix does not count its own four octets: an empty table has size 4 and writes 0.
    buffer.add(static_cast<uint32_t>(size() - 4));
    for (const auto &[name, field] : _fields)
    {
        ShortString(name).fill(buffer);
        field->encode(buffer);
    }
}

void Table::output(std::ostream &stream) const
{
    stream << "table(";
    bool first = true;
    for (const auto &[name, field] : _fields)
    {
        stream << (first ? "" : ",") << name << ":";
        field->output(stream);
        first = false;
    }
    stream << ")";
}

} // namespace AMQP
