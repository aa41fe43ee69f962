#pragma once
/*
 * The one writer of the console's JSON text: every answer (`Connection::response`) and every WebSocket message
 * (`Web::Buffer`) passes through it.
 *
 * Stored texts come from the settings database as bytes, and the serialiser writes every byte of 0x80 and above
 * as it is, so a row written with SQL could put text that is not UTF-8 into an answer, which RFC 8259 forbids and
 * which makes a strict reader drop the whole answer. The writer therefore checks the serialiser's pieces on their
 * way to the sink and writes U+FFFD in place of each maximal ill-formed subpart (overlong forms, surrogates, values
 * above U+10FFFF, sequences cut short, stray continuation bytes), as Unicode recommends. Outside its strings the
 * text is ASCII, so only strings (values and member names) can change; well-formed text passes unchanged, in runs.
 *
 * A writer belongs to the thread that serialises one value; its sink must outlive it.
 */
#include "foundation/filter/utf8validate.h"
#include "foundation/json/processor.h"

#include <cstddef>
#include <string>

namespace Norvander::JSON
{
class Value;
}

namespace Norvander::Httpd
{

class JsonText : public JSON::Processor
{
public:
    /// Write the value into `next` with `Norvander::JSON::Value::dumpto(writer)`.
    explicit JsonText(Filter::Result *next) : _validator(next, true) {}
    JsonText(const JsonText &) = delete;
    JsonText &operator=(const JsonText &) = delete;

    /// A piece of serialised text; what reaches the sink is well-formed UTF-8 once the value has been written.
    size_t process(const char *data, size_t size) override { return _validator.process(data, size, false); }

    /// The value's compact text (no blanks), as an answer's body carries it.
    static std::string compact(const JSON::Value &value);

private:
    Filter::Utf8Validate _validator;
};

} // namespace Norvander::Httpd
