#pragma once
#include "foundation/filter/filter.h"
#include "foundation/filter/linelength.h"

#include <cstdint>

namespace Norvander::Mime
{

/// Adds up what the result behind it accepts, trailers that filters write from their destructors included.
class Counter : public Filter::Filter
{
public:
    using Filter::Filter;
    using Filter::process;
    size_t process(const char *data, size_t size, bool persistent) override
    {
        size_t taken = next->append(data, size, persistent);
        total += taken;
        return taken;
    }

    uint64_t total = 0;
};

/// The same in front of a line-length filter, whose position it reports.
class LineCounter : public Norvander::Filter::LineLength
{
public:
    explicit LineCounter(Norvander::Filter::LineLength *next) : LineLength(next), _line(next) {}
    using Norvander::Filter::Filter::process;
    size_t process(const char *data, size_t size, bool persistent) override
    {
        size_t taken = next->append(data, size, persistent);
        total += taken;
        return taken;
    }
    Norvander::Filter::BufferSize size() const override { return _line->size(); }

    uint64_t total = 0;

private:
    Norvander::Filter::LineLength *_line;
};

} // namespace Norvander::Mime
