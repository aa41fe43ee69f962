#pragma once
/*
 * TLSA records (DNS type 52) for DANE: the certificate usage, selector and
 * matching type, and the binary certificate association data, owned by the
 * record so that it outlives the DNS message it came from. Plain values.
 */
#include <arpa/nameser.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace DNS
{
class Record;
}

namespace Norvander::Dns
{

class TlsaRecord
{
public:
    static constexpr int type = 52;

    TlsaRecord(uint8_t usage, uint8_t selector, uint8_t matchingType, std::string data)
        : _usage(usage), _selector(selector), _matchingType(matchingType), _data(std::move(data))
    {
    }
    /// The answer at `index` of a parsed message; throws std::runtime_error for a record of another type or malformed
    /// data.
    TlsaRecord(const ns_msg *message, int index);
    virtual ~TlsaRecord() = default;

    uint8_t usage() const { return _usage; }
    uint8_t selector() const { return _selector; }
    uint8_t matchingType() const { return _matchingType; }
    const unsigned char *data() const { return reinterpret_cast<const unsigned char *>(_data.data()); }
    size_t size() const { return _data.size(); }

private:
    explicit TlsaRecord(const DNS::Record &record);

    uint8_t _usage;
    uint8_t _selector;
    uint8_t _matchingType;
    std::string _data;
};

/// The TLSA records of one answer, in answer order.
class TlsaRecords
{
public:
    TlsaRecords() = default;
    /// Every answer that is a well-formed TLSA record; the others are skipped.
    explicit TlsaRecords(const ns_msg *message);
    virtual ~TlsaRecords() = default;

    void add(TlsaRecord record) { _records.push_back(std::move(record)); }

    size_t size() const { return _records.size(); }
    bool empty() const { return _records.empty(); }
    const TlsaRecord &operator[](size_t index) const { return _records[index]; }
    std::vector<TlsaRecord>::const_iterator begin() const { return _records.begin(); }
    std::vector<TlsaRecord>::const_iterator end() const { return _records.end(); }

private:
    std::vector<TlsaRecord> _records;
};

} // namespace Norvander::Dns
