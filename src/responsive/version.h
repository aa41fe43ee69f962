#pragma once
#include <cstdint>

namespace Norvander::Responsive
{

/// The format version of a document. Stored signed as the JSON gives it; every
/// threshold compares it unsigned, so -1 reads as the newest format.
class Version
{
public:
    explicit Version(int64_t value = 28) : _value(value) {}
    virtual ~Version() = default;

    int64_t value() const { return _value; }
    uint64_t number() const { return static_cast<uint64_t>(_value); }
    /// The tokenizer of the template language: the first up to 22, the second from 23 on.
    int64_t syntax() const { return number() <= 22 ? 1 : 2; }

private:
    int64_t _value;
};

/// Where a block list is rendered: the document body or a column.
class Context
{
public:
    virtual ~Context() = default;
    virtual bool nested() const = 0;
    /// Pixels available to the blocks.
    virtual int width() const = 0;
    virtual const Version &version() const = 0;
    /// How many downloads (feeds, imports) the blocks of this context came through.
    virtual unsigned depth() const { return 0; }
};

} // namespace Norvander::Responsive
