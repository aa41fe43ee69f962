#pragma once
#include "httpd/header.h"

namespace Norvander::Browse
{

/// A header line of a response head, exactly as the request model has it.
using Line = Httpd::Line;

} // namespace Norvander::Browse
