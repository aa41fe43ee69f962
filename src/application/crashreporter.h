#pragma once
/*
 * The crash reporter of the server process. While one is installed, a
 * SIGSEGV, SIGABRT or SIGILL (also the SIGABRT of an uncaught exception) is
 * caught on the thread that received it: the signals' previous actions are
 * put back, the call stack, the exception being handled, the threads by name
 * and the executable mappings are logged at critical priority in nine
 * messages, the report is posted when a report URL is configured and posting
 * is on (crashposter.h), the log is flushed and the signal is sent again, so
 * that the process dies by it (exit status and core of that signal).
 *
 * The handler allocates, reads files and takes the log's locks, none of which
 * is async-signal-safe; so it first arms a bound: should it hang (on a lock the
 * crashed code held, or on the network), the process still dies by its signal
 * after `bound` seconds.
 *
 * One reporter at a time, made and destroyed on the start thread before any
 * crash can be handled; the destructor puts the previous actions back.
 */
#include <string>

class CrashReporter
{
public:
    /// Seconds that a crash handler may take before the process is ended by its signal anyway.
    static constexpr unsigned int bound = 15;

    /**
     * Installs the handler when enabled; post says whether the report goes to
     * url as well, which then is an https URL (empty: never posted).
     */
    CrashReporter(bool enabled, bool post, const std::string &url);
    CrashReporter(const CrashReporter &) = delete;
    CrashReporter &operator=(const CrashReporter &) = delete;
    virtual ~CrashReporter();

private:
    bool _enabled;
};
