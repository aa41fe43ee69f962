#pragma once
#include "foundation/filter/filter.h"
#include "mime/capabilities.h"

#include <string>

namespace Norvander::Mime
{

class Algorithm;
class Body;

/**
 * The simple or relaxed canonical form of a body, made in one pass over pieces cut anywhere (inside CR LF, a run of
 * blanks or the trailing empty lines) and written on in large runs: bytes that stay as they are go on as spans of
 * the input, and only what the rules change is copied through a small buffer. Line ends and blanks that may still
 * turn out to end the body are held back as counts. The end of the body is written when the object is destroyed.
 */
class CanonicalizeBody : public Filter::Filter
{
public:
    CanonicalizeBody(Filter::Result *target, bool simple);
    ~CanonicalizeBody() override;

    using Filter::process;
    size_t process(const char *data, size_t size, bool stable) override;
    /// Hands on the copied bytes; line ends and blanks that may still end the body stay held.
    size_t flush() override;

private:
    size_t pass(const char *data, size_t size, bool stable);
    size_t copy(const char *data, size_t size);
    size_t drain();

    bool _simple;
    /// Something other than line ends and blanks was seen: a relaxed body without any is empty.
    bool _content = false;
    /// Relaxed: a run of blanks waits to learn whether a line end follows.
    bool _blank = false;
    /// The last line-end byte held back was a CR, which an LF joins.
    bool _cr = false;
    /// Line ends held back: written as CR LF each before the next content, dropped at the end.
    size_t _newlines = 0;
    size_t _used = 0;
    char _buffer[16384];
};

/// The canonical form of a body (RFC 6376 3.4.3 and 3.4.4), made on demand from the body, which must outlive it.
class CanonicalizedBody
{
public:
    CanonicalizedBody(const Capabilities &capabilities, const Body &body, bool simple);
    virtual ~CanonicalizedBody() = default;

    /// Writes the canonical form into `target`, in large pieces, none of them stable.
    void write(Filter::Result *target) const;
    /// The canonical form as one block.
    std::string text() const;

private:
    Capabilities _capabilities;
    const Body *_body;
    bool _simple;
};

/// The base64 digest of a canonical body, or of its first `length` bytes (0: all of it).
class BodyHash
{
public:
    /// Hashes as the body is canonicalised, never holding the canonical form; empty when `length` exceeds it.
    BodyHash(const CanonicalizedBody &body, const Algorithm &algorithm, size_t length);
    virtual ~BodyHash() = default;
    const std::string &text() const { return _text; }

private:
    std::string _text;
};

} // namespace Norvander::Mime
