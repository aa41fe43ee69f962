/*
 * Passes log messages to the system logger, opening the connection before the listener registers
 * and closing it after the listener is removed.
 */
#include "foundation/logging/syslog.h"

#include <syslog.h>

namespace Norvander::Logging
{

Syslog::Syslog(Log &log) : Syslog(log, nullptr, LOG_PID | LOG_NDELAY, LOG_USER) {}

Syslog::Syslog(Log &log, const char *ident, int option, int facility) : Listener(log)
{
    openlog(ident, option, facility);
    add();
}

Syslog::~Syslog()
{
    remove();
    closelog();
}

void Syslog::write(const priority &level, const std::string &text)
{
    // Levels other than critical and warning go out as LOG_INFO.
    int mapped = level == critical ? LOG_CRIT : level == warning ? LOG_WARNING : LOG_INFO;
    ::syslog(mapped, "%s", text.c_str());
}

} // namespace Norvander::Logging
