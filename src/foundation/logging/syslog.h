#pragma once
#include "foundation/logging/listener.h"

namespace Norvander::Logging
{

/**
 * The system logger. Owns the process's connection to it (openlog to
 * closelog), so a process has at most one at a time. The text goes alone; the
 * logger adds time, host, identity and process id.
 */
class Syslog : public Listener
{
public:
    /// ident null: the program name; LOG_PID | LOG_NDELAY; LOG_USER.
    explicit Syslog(Log &log);
    /// ident is kept by the C library, not copied: it must outlive this object.
    Syslog(Log &log, const char *ident, int option, int facility);
    ~Syslog() override;

    void write(const priority &level, const std::string &text) override;
};

} // namespace Norvander::Logging
