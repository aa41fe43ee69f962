#pragma once
#include <string>

namespace Norvander::Html
{

/// What getters return by reference when they have nothing.
extern const std::string empty_string;

} // namespace Norvander::Html
