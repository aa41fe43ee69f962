#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace Ferrolyn
{

/// The position of one record in a file: the split's index and the record's ordinal within it, both from 0.
class Identifier
{
public:
    /// Encoded size: the split then the ordinal, each 4 bytes big-endian.
    static constexpr size_t size = 8;

    explicit Identifier(uint32_t split = 0, uint32_t ordinal = 0) : _split(split), _ordinal(ordinal) {}
    /// Decodes the first 8 bytes; fewer throw EofError.
    Identifier(const char *data, size_t size);
    /// Reads 8 bytes: EofError at end of file, SystemError after a failed read.
    explicit Identifier(FILE *file);
    virtual ~Identifier() = default;

    uint32_t split() const { return _split; }
    uint32_t ordinal() const { return _ordinal; }

    /// The bytes written, 8 on success.
    size_t write(FILE *file) const;

    bool operator==(const Identifier &other) const { return _split == other._split && _ordinal == other._ordinal; }

    struct Hash
    {
        size_t operator()(const Identifier &identifier) const;
    };

private:
    uint32_t _split;
    uint32_t _ordinal;
};

} // namespace Ferrolyn
