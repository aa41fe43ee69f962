#pragma once
/*
 * The application log of the whole process.
 *
 * Built during static initialisation, before main runs, with every priority
 * let through and no preprocessor; its thread "log" starts then. Every
 * component writes to it (`Norvander::Logging::Proxy(Global::log, warning) << ...`);
 * main only attaches the destinations, and must destroy them before it
 * returns, since the log itself is destroyed at process exit. Nothing may log
 * to it from another static initialiser or destructor, whose order against this
 * object is not fixed.
 *
 * `Global::log`, the process-wide application log, built before `main`.
 *
 * It links: foundation_logging.
 */
#include "foundation/logging/log.h"

namespace Global
{

extern Norvander::Logging::Log log;

} // namespace Global
