#pragma once
#include <cstdint>
#include <string>

namespace Norvander::Toolbox
{

/// A byte count read from texts such as "100MB" or "1.5 gb" (units kb, mb, gb, tb, any case, powers of 1024).
class DataSize
{
public:
    DataSize() = default;
    explicit DataSize(uint64_t bytes) : _bytes(bytes) {}
    /// A text that does not start with a number is 0; an unknown unit counts as bytes.
    explicit DataSize(const char *text);
    explicit DataSize(const std::string &text) : DataSize(text.c_str()) {}
    virtual ~DataSize() = default;

    uint64_t bytes() const { return _bytes; }
    operator uint64_t() const { return _bytes; }

    /// The whole number of the largest unit the count exceeds, as "3MB" or "1024B".
    std::string humanReadable(int precision = 0) const;

private:
    uint64_t _bytes = 0;
};

} // namespace Norvander::Toolbox
