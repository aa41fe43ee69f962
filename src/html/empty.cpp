/*
 * Defines one shared constant; the included header's extern declaration gives it external linkage.
 */
#include "html/empty.h"

namespace Norvander::Html
{

const std::string empty_string;

} // namespace Norvander::Html
