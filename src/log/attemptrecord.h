#pragma once
#include "foundation/json/value.h"
#include "log/record.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Email
{
class Message;
}
namespace Ferrolyn
{
class Record;
}

namespace Log
{

/**
 * One delivery attempt: the message and one result of it, both shared and never changed here, so a record is
 * cheap to queue. In the record file it is identifier 1000 with exactly 14 scalars, which readers address by
 * place:
 *
 *     0 time          byte string or null     7 to            byte string or null
 *     1 state         byte string or null     8 tags          JSON text, "null" when none
 *     2 result        byte string or null     9 code          64-bit integer, -1 when absent
 *     3 attempt       64-bit integer, 0 when absent            10 status      byte string or null
 *     4 envelope      byte string, "" when none               11 description  byte string or null
 *     5 recipient     byte string, "" when none               12 messages    64-bit integer, -1 when absent
 *     6 from          byte string or null                     13 size        64-bit integer, -1 when absent
 */
class AttemptRecord : public Record
{
public:
    static constexpr uint32_t identifier = 1000;
    static constexpr size_t scalars = 14;

    AttemptRecord(std::shared_ptr<const Email::Message> message, Norvander::JSON::Value result)
        : _message(std::move(message)), _result(std::move(result))
    {
    }

    /// "email" (the record with its edits), "result", "attempt" and "date".
    void write(Tessarin::Data &data) const override;
    void write(Ferrolyn::Output &output) const override;
    /// The 14 scalars of the record file.
    Ferrolyn::Record record() const;

    /// A result member as text: a string as it is, any other value as spaced JSON text; null when absent or null.
    const char *str(const char *name) const { return _result[name].c_str(); }
    /// A result member counted as `Log::integer` does; -1 when absent.
    int64_t numeric(const char *name) const;
    /// The addresses in UTF-8 form; empty when the message has none.
    const std::string &envelope() const;
    const std::string &recipient() const;

    const std::shared_ptr<const Email::Message> &message() const { return _message; }
    const Norvander::JSON::Value &result() const { return _result; }

private:
    std::shared_ptr<const Email::Message> _message;
    Norvander::JSON::Value _result;
};

} // namespace Log
