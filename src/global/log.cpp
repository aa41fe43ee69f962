/*
 * Defines the process-wide log object, constructed with info and a null pointer.
 */
#include "global/log.h"

namespace Global
{

Norvander::Logging::Log log(Norvander::Logging::info, nullptr);

} // namespace Global
