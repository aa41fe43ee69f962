#pragma once
#include "mime/istring.h"

namespace Norvander::Mime
{

/// A header field value.
class Value : public IString
{
public:
    using IString::IString;
};

} // namespace Norvander::Mime
