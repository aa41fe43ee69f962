#pragma once
#include "foundation/filter/rawhexdecode.h"

#include <algorithm>

namespace Norvander::Filter
{

/// Decodes xtext ("+" and two hex digits); an escape may be split across pieces.
class XtextDecode : public Filter
{
public:
    explicit XtextDecode(Result *next) : Filter(next), _hex(next) {}

    using Filter::process;
    size_t process(const char *data, size_t size, bool stable) override;

private:
    RawHexDecode _hex;
    int _pending = 0;
};

} // namespace Norvander::Filter
