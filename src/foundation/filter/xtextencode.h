#pragma once
#include "foundation/filter/rawhexencode.h"

namespace Norvander::Filter
{

/// The xtext form of DSN parameters: "+" and two upper-case digits for "+", "=" and bytes outside "!" to "~".
class XtextEncode : public Filter
{
public:
    explicit XtextEncode(Result *next) : Filter(next), _hex(next) {}

    using Filter::process;
    size_t process(const char *data, size_t size, bool stable) override;

private:
    RawHexEncode _hex;
};

} // namespace Norvander::Filter
