#pragma once
#include "foundation/filter/filter.h"
#include "mime/capabilities.h"
#include "mime/dkimheaderfields.h"
#include "mime/istring.h"

#include <cstdint>
#include <map>
#include <string>

namespace Norvander::Mime
{

class Line;
class VerificationCache;

/// The canonical text of the signed header lines: the lines joined by CR LF, none after the last.
class CanonicalizedHeader
{
public:
    /// Appends the relaxed form of header text (RFC 6376 3.4.2) to a string.
    class Relaxed : public Filter::Result
    {
    public:
        explicit Relaxed(std::string *target) : _target(target) {}
        using Result::append;
        size_t append(const char *data, size_t size, bool stable) override;

    private:
        int32_t _state = 0;
        std::string *_target;
    };

    CanonicalizedHeader(const Capabilities &capabilities, bool simple) : _capabilities(capabilities), _simple(simple) {}
    virtual ~CanonicalizedHeader() = default;

    void add(const Line &line);
    /// Text that is already the field's line as written (the signature's own field under simple).
    void add(const char *data, size_t size);
    const std::string &text() const { return _text; }
    const DkimHeaderFields &fields() const { return _fields; }
    uint64_t count() const { return _count; }

private:
    Capabilities _capabilities;
    uint64_t _count = 0;
    std::string _text;
    bool _simple;
    DkimHeaderFields _fields;
};

/// Hands out the lines of a name from the bottom of the header up, one per request.
class ShrinkingHeader
{
public:
    explicit ShrinkingHeader(const VerificationCache &cache) : _cache(&cache) {}
    virtual ~ShrinkingHeader() = default;

    /// Null when no line of that name is left.
    const Line *next(const IString &name);

private:
    const VerificationCache *_cache;
    std::map<IString, uint64_t> _handed;
};

/// A signature field's value with the value of its b= tag removed.
class NakedSignature
{
public:
    NakedSignature(const char *value, size_t size);
    virtual ~NakedSignature() = default;
    const std::string &text() const { return _text; }

private:
    std::string _text;
};

} // namespace Norvander::Mime
