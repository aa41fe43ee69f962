#pragma once
#include "foundation/filter/filter.h"

namespace Norvander::Filter
{

/// Quoted-printable decoding; an escape may be split across pieces, bad digits decode by the table.
class QuotedPrintableDecode : public Filter
{
public:
    explicit QuotedPrintableDecode(Result *next) : Filter(next) {}

    using Filter::process;
    size_t process(const char *data, size_t size, bool stable) override;

private:
    enum State
    {
        Plain = 0,
        Equals = 1,
        Digit = 2,
        Space = 3,
    };
    State _state = Plain;
    char _byte = 0;
};

} // namespace Norvander::Filter
