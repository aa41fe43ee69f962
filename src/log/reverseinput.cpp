#include "log/reverseinput.h"

#include "ferrolyn/input.h"
#include "ferrolyn/metadata.h"
#include "ferrolyn/record.h"
#include "log/attemptqrv.h"
#include "log/attemptrecord.h"
#include "log/filter.h"
#include "log/json.h"

#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>

namespace Log
{

namespace
{

/// A scalar as the attempt log counts: integers widened, doubles truncated, texts read in 32 bits, else 0.
int64_t integer(const Ferrolyn::Scalar &scalar)
{
    switch (scalar.type())
    {
    case Ferrolyn::Scalar::Int32:
        return scalar.int32();
    case Ferrolyn::Scalar::Int64:
        return scalar.int64();
    case Ferrolyn::Scalar::Double:
    {
        // Out of range would be undefined; such a value was never an attempt log's count anyway.
        const double value = scalar.real();
        if (!(value > -9.2e18 && value < 9.2e18)) return 0;
        return static_cast<int64_t>(value);
    }
    case Ferrolyn::Scalar::String:
        return static_cast<int32_t>(std::strtol(scalar.data(), nullptr, 10));
    default:
        return 0;
    }
}

/// Scalar n as a JSON string; null when the record is shorter or the scalar is no text.
Norvander::JSON::Value text(const Ferrolyn::Record &record, size_t n)
{
    if (n >= record.count()) return {};
    const Ferrolyn::Scalar &scalar = record.scalar(n);
    if (scalar.data() == nullptr) return {};
    return {scalar.data(), scalar.length()};
}

/// Sets the member when scalar n is text.
void optional(Norvander::JSON::Value &json, const char *name, const Ferrolyn::Record &record, size_t n)
{
    Norvander::JSON::Value value = text(record, n);
    if (value.type() == fjson_type_string) insert(json, name, value);
}

/// Sets the member to scalar n counted, 0 for a shorter record, and leaves it out for -1, the mark of "absent".
void counted(Norvander::JSON::Value &json, const char *name, const Ferrolyn::Record &record, size_t n)
{
    const int64_t value = n < record.count() ? integer(record.scalar(n)) : 0;
    if (value != -1) insert(json, name, Norvander::JSON::Value(value));
}

Norvander::JSON::Value build(const Ferrolyn::Record &record, const AttemptQrv &view)
{
    // A fresh object whose every member is added once.
    Norvander::JSON::Value json(fjson_type_object);
    insert(json, "time", text(record, 0));
    insert(json, "state", text(record, 1));
    insert(json, "result", text(record, 2));
    insert(json, "attempt", Norvander::JSON::Value(record.count() > 3 ? integer(record.scalar(3)) : int64_t(0)));
    insert(json, "envelope", text(record, 4));
    insert(json, "recipient", text(record, 5));
    optional(json, "from", record, 6);
    optional(json, "to", record, 7);
    if (Norvander::JSON::Value tags = view.tags(); tags.type() == fjson_type_array) insert(json, "tags", tags);
    counted(json, "code", record, 9);
    optional(json, "status", record, 10);
    optional(json, "description", record, 11);
    counted(json, "messages", record, 12);
    counted(json, "bytes", record, 13);
    if (const char *domain = view.domain()) insert(json, "domain", Norvander::JSON::Value(domain));
    return json;
}

} // namespace

ReverseInput::ReverseInput(const char *path, const Filter &filter) : _path(path != nullptr ? path : ""), _filter(filter)
{
    try
    {
        const uint64_t splits = Ferrolyn::Metadata(_path.c_str()).splits();
        _split = static_cast<int32_t>(std::min<uint64_t>(splits, std::numeric_limits<int32_t>::max())) - 1;
    }
    catch (const std::runtime_error &)
    {
        // Split 0 is still tried once, and fails the same way.
    }
    nextsplit();
}

Norvander::JSON::Value ReverseInput::json(const Ferrolyn::Record &record)
{
    return build(record, AttemptQrv(record));
}

bool ReverseInput::nextsplit()
{
    if (_split < 0) return false;
    _batch.clear();
    while (_split >= 0)
    {
        const int32_t split = _split--;
        try
        {
            Ferrolyn::Input input(_path, split, 1);
            for (const Ferrolyn::Record &record : input)
            {
                const AttemptQrv view(record);
                if (record.identifier() != AttemptRecord::identifier)
                    throw std::runtime_error("invalid record for attempt with identifier " +
                                             std::to_string(record.identifier()));
                if (_filter.match(view)) _batch.push_back(record);
            }
        }
        catch (const std::runtime_error &)
        {
            // The rest of the split is skipped; what it gave so far stays.
        }
        if (!_batch.empty())
        {
            _index = static_cast<int32_t>(_batch.size()) - 1;
            return true;
        }
    }
    return false;
}

Norvander::JSON::Value ReverseInput::current() const
{
    try
    {
        return json(_batch[static_cast<size_t>(_index)]);
    }
    catch (const std::runtime_error &)
    {
        return {};
    }
}

bool ReverseInput::previous()
{
    if (_index <= 0) return false;
    --_index;
    return true;
}

} // namespace Log
