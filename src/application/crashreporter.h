#pragma once
/*
 * The crash reporter of the server process. While one is installed, a
 * SIGSEGV, SIGABRT or SIGILL (also the SIGABRT of an uncaught exception) is
 * caught on the thread that received it: the signals' previous actions are
 * put back, the call stack, the exception being handled, the threads by name
 * and the executable mappings are logged at critical priority in nine
 * messages, the report is posted when a report URL is configured and posting
 * is on (crashposter.h), the log is flushed and the signal's default action is
 * raised on the crashed thread itself, so that the process dies by it at once
 * (exit status and core of that signal) and nothing of that thread runs on,
 * whoever sent the signal.
 *
 * The handler allocates, reads files and takes the log's locks, none of which
 * is async-signal-safe; so it first arms a bound and captures the call stack
 * into a fixed buffer, with nothing that allocates: should it hang (on a lock
 * the crashed code held, the allocator's among them, or on the network), the
 * process still dies by its signal after `bound` seconds, and writes that
 * stack to standard error first.
 *
 * One reporter at a time, made and destroyed on the start thread before any
 * crash can be handled; the destructor puts the previous actions back.
 *
 * The crash reporter, installed by `main` on the server path only: `CrashReporter` catches SIGSEGV, SIGABRT and
 * SIGILL (one-argument handler, no flags) on whichever thread receives them; the handler puts the previous actions
 * back first (a fault in its own work takes them), arms its bound (`alarm` of `CrashReporter::bound`, 15 s, whose
 * SIGALRM handler ends the process by the crash signal's default action should the handler hang on a lock the
 * crashed code held or on the network), builds a `CrashInfo` on its stack (the `Backtrace`; in namespace `Crash`
 * the pieces `ActiveException` (demangled type, ":", what() or "other"), `Libraries` (the executable lines of
 * /proc/self/maps), `OS` (uname), `Hostname`, `Threadname` and `Threads` (names and counts from /proc/self/task)),
 * logs nine critical messages, posts when posting is on and "crash-report-url" names an https URL (never by
 * default), flushes `Global::log` and raises the signal's default action on its own thread, so the process dies by it
 * before that thread runs on. `CrashPoster` makes one POST "/crashreport" of the JSON report (version, the build's
 * "distro" and "revision" from CMake, host, system, exception, signal, threads, stack, libraries) on a loop of its own
 * with its own `Dns::Resolver` and `Browse::Context`, to a peer verified for the URL's host only, and logs "Succesfully
 * filed automatic crash report" or "Failed to send automatic crash report: ...". `Memory` (virtual and resident KiB
 * from /proc/self/stat) and `MemoryMonitor` (every 2 s on its loop, `onExceeded`/`onRecovered` once per crossing of its
 * limit), which nothing creates.
 *
 * It links: browse, dns, config, global, foundation_json, foundation_toolbox.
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
