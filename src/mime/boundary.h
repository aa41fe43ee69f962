#pragma once
#include "mime/string.h"

namespace Norvander::Mime
{

/// One delimiter line of a multipart body exactly as it stood in the parsed text, LF included.
class Boundary : public String
{
public:
    using String::String;
};

} // namespace Norvander::Mime
