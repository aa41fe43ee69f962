#pragma once
#include "mime/encodable.h"

namespace Norvander::Mime
{

/// The base of every structured header field value; what the header's typed setters take.
class HeaderField : public Encodable
{
};

} // namespace Norvander::Mime
