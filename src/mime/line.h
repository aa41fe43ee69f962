#pragma once
#include "mime/encodable.h"
#include "mime/key.h"
#include "mime/string.h"
#include "mime/value.h"

#include <cstddef>
#include <cstdint>

namespace Norvander::Mime
{

/**
 * One header field: a view of its whole text (name through the LF of its last
 * continuation line), its name and its value. Written back unchanged when the
 * peer takes it, else re-encoded by the typed field of its name.
 */
class Line : public String, public Encodable
{
public:
    class ExtKey : public Key
    {
    public:
        ExtKey() = default;
        /// Throws EmptyLine or ParseError ("Missing colon", "Key cannot be retrieved (no colon)").
        ExtKey(const char *text, size_t size);

        uint64_t encode(const Capabilities &capabilities, Filter::LineLength *result, bool persistent) const;

        /// From the first byte of the line to the first byte of the value; 0 for a name not parsed from a line.
        uint64_t valuepos = 0;
    };

    class ExtValue : public Value
    {
    public:
        ExtValue() = default;
        ExtValue(const ExtKey *key, const char *text, size_t size);

        uint64_t encode(const Capabilities &capabilities, Filter::LineLength *result, bool persistent) const;
        /// Whether the value parses as the typed field of its name.
        bool valid() const;

        const ExtKey *key = nullptr;
        /// Bytes from `valuepos` through the LF that ends the field.
        uint64_t consumed = 0;
    };

    /// Parses one field from the start of the text; the line's size tells how much it took.
    Line(const char *text, size_t size);
    explicit Line(const char *text);
    Line(const Line &other);
    Line &operator=(const Line &other);

    /// Re-points the line at a new NUL-terminated text.
    void set(const char *text);
    bool valid() const { return value.valid(); }

    using Encodable::encode;
    uint64_t encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const override;
    /// Whether the peer takes the received text as it stands.
    bool unchanged(const Capabilities &capabilities) const;

    ExtKey key;
    ExtValue value;

private:
    void parse(const char *text, size_t size);
};

} // namespace Norvander::Mime
