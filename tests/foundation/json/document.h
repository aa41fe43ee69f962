#pragma once
#include "foundation/json/parsed.h"
#include "foundation/json/value.h"

namespace Norvander::JSON::Testing
{

/// A fixture document from strict text, so a typo in a test fails loudly.
inline Value json(const char *text)
{
    return Parsed(text).value();
}

} // namespace Norvander::JSON::Testing
