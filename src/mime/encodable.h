#pragma once
/*
 * The MIME message model: objects (a header and a body) parsed from raw RFC 5322
 * and MIME text, their header lines and typed header fields, and the writers that
 * put them back on the wire for a given peer.
 *
 * Ownership: parsed objects, lines and bodies are views onto the text they were
 * parsed from and copy none of it; whoever parses keeps that text alive and
 * unchanged for as long as the object or any copy of it exists. Lines the model
 * makes itself live in reference-counted strings of their header.
 *
 * Threads: nothing here locks. An object, its copies and the text it views are
 * used by one thread at a time; the `Capabilities` presets may be read anywhere.
 *
 * Users must not change or free the parsed text while an object views it, and must
 * not register field types (FieldTypes) while other threads write lines.
 * Parsers throw only exceptions derived from std::runtime_error on bad input.
 */
#include "foundation/filter/filter.h"

#include <cstdint>
#include <string>

namespace Norvander::Filter
{
class LineLength;
class WordWrap;
} // namespace Norvander::Filter

namespace Norvander::Mime
{

class Capabilities;

/// Everything the model can write. `persistent` promises the result that the bytes stay valid while the writer lives.
class Encodable
{
public:
    virtual ~Encodable() = default;

    /// Returns the bytes written, as the results report them.
    virtual uint64_t encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const = 0;
    /// Lets a piece that knows the output column fold itself; the default ignores the column.
    virtual uint64_t encode(const Capabilities &capabilities, Filter::LineLength *result, bool persistent) const;
    virtual uint64_t encode(const Capabilities &capabilities, Filter::WordWrap *result, bool persistent) const;
    virtual bool encodable(const Capabilities &) const { return true; }
    /// The piece as text for the UTF-8 (true) or the standard (false) capabilities.
    virtual std::string str(bool utf8) const;
    virtual operator std::string() const { return str(true); }
};

} // namespace Norvander::Mime
