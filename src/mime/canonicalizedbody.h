#pragma once
#include "foundation/filter/append.h"
#include "foundation/filter/merge.h"
#include "foundation/filter/newlineconverter.h"
#include "foundation/filter/rtrim.h"

#include <string>

namespace Norvander::Mime
{

class Algorithm;
class Body;
class Capabilities;

/// The head of the body canonicalisation chain; owns the chain, whose end is written when it is destroyed.
class CanonicalizeBody : public Filter::Filter
{
public:
    CanonicalizeBody(Filter::Result *target, bool simple);

private:
    /// Drops the blank that Merge leaves before a line break, and one at the very end.
    class LineEnd : public Filter::Filter
    {
    public:
        using Filter::Filter;
        using Filter::process;
        size_t process(const char *data, size_t size, bool stable) override;

    private:
        bool _pending = false;
    };

    // declared sink first, so that destruction runs from the head and Append writes last
    Norvander::Filter::Append _append;
    Norvander::Filter::NewlineConverter _newlines;
    Norvander::Filter::Rtrim _rtrim;
    LineEnd _lineend;
    Norvander::Filter::Merge _merge;
};

/// The canonical form of a body (RFC 6376 3.4.3 and 3.4.4).
class CanonicalizedBody
{
public:
    CanonicalizedBody(const Capabilities &capabilities, const Body &body, bool simple);
    virtual ~CanonicalizedBody() = default;

    const std::string &text() const { return _text; }

private:
    std::string _text;
};

/// The base64 digest of a canonical body, or of its first `length` bytes (0: all of it).
class BodyHash
{
public:
    BodyHash(const CanonicalizedBody &body, const Algorithm &algorithm, size_t length);
    virtual ~BodyHash() = default;
    const std::string &text() const { return _text; }

private:
    std::string _text;
};

} // namespace Norvander::Mime
