#include "application/crashreporter.h"

#include "application/crashinfo.h"
#include "application/crashposter.h"
#include "foundation/logging/log.h"
#include "foundation/toolbox/writeall.h"
#include "global/log.h"

#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <ostream>
#include <sstream>
#include <string>

namespace
{

bool post = false;
// the report URL; written only by the constructor, before any crash can be handled
std::string url;
struct sigaction oldsegv;
struct sigaction oldabrt;
struct sigaction oldill;

// the signal being handled, for the bound
volatile sig_atomic_t crashed = 0;

// The crashed thread's call stack, captured before anything that allocates, so that a handler which then hangs (on
// the allocator's or the log's lock that the crashed code held) still leaves it behind when the bound ends it.
void *frames[Norvander::Toolbox::Backtrace::depth];
std::atomic<int> captured{0};
static_assert(std::atomic<int>::is_always_lock_free, "read by the bound's signal handler");

void restore()
{
    sigaction(SIGSEGV, &oldsegv, nullptr);
    sigaction(SIGABRT, &oldabrt, nullptr);
    sigaction(SIGILL, &oldill, nullptr);
}

/// Sets the action of a signal and lets it through on the calling thread; async-signal-safe.
void take(int signal, void (*action)(int))
{
    struct sigaction taken = {};
    taken.sa_handler = action;
    sigemptyset(&taken.sa_mask);
    sigaction(signal, &taken, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

/**
 * Ends the process by `signal` on the calling thread, before it runs on. A
 * signal sent to the process would reach any thread that does not block it,
 * or wait, while this one returned into the code that crashed; the default
 * action, let through here and raised at this thread, is taken at once.
 */
[[noreturn]] void die(int signal)
{
    take(signal, SIG_DFL);
    raise(signal);
    // should the process survive even so (none of the three signals lets it), end it anyway
    _exit(128 + signal);
}

/// Appends the decimal digits of a small non-negative number; async-signal-safe.
char *decimal(char *at, unsigned value)
{
    char digits[10];
    int count = 0;
    do
        digits[count++] = char('0' + value % 10);
    while ((value /= 10) != 0);
    while (count > 0)
        *at++ = digits[--count];
    return at;
}

/**
 * The bound expired: the handler hangs. Writes the stack it captured to standard error, with nothing that
 * allocates or locks, and ends the process by the crash's signal, whichever thread took the alarm.
 */
void expired(int)
{
    int count = captured.load(std::memory_order_acquire);
    if (count > 0)
    {
        char text[128];
        char *at = text;
        auto append = [&at](const char *part)
        {
            while (*part != '\0')
                *at++ = *part++;
        };
        append("The crash report of signal ");
        at = decimal(at, unsigned(crashed));
        append(" did not finish within ");
        at = decimal(at, CrashReporter::bound);
        append(" s; the crashed thread's stack:\n");
        Norvander::Toolbox::writeAll(STDERR_FILENO, std::string_view(text, size_t(at - text)));
        backtrace_symbols_fd(frames, count, STDERR_FILENO);
    }
    die(crashed);
}

/// Makes sure that the handler cannot hang the process for longer than the bound.
void arm(int signal)
{
    crashed = signal;
    take(SIGALRM, expired);
    alarm(CrashReporter::bound);
}

/// A message a line of the text: a log entry is one line.
void lines(Norvander::Logging::Proxy &proxy, const std::string &text)
{
    std::istringstream each(text);
    for (std::string line; std::getline(each, line);)
        proxy << line << std::endl;
}

void log(const CrashInfo &info)
{
    Norvander::Logging::Proxy proxy(Global::log, Norvander::Logging::critical);
    proxy << "Kestrom was killed by signal " << info.signal() << " in '" << info.threadname().value() << "' thread."
          << std::endl;
    proxy << "Exception: " << info.exception().value() << std::endl;
    proxy << "Backtrace: " << std::endl;
    lines(proxy, info.stack());
    proxy << "Threads: " << std::endl;
    lines(proxy, info.names());
    proxy << "Libraries: " << std::endl;
    lines(proxy, info.libraries().value());
    // the empty message that ends the report
    proxy << std::endl;
}

void handler(int signal)
{
    // from here on a further fault, here or on another thread, takes the previous action
    restore();
    arm(signal);
    int count = backtrace(frames, Norvander::Toolbox::Backtrace::depth);
    captured.store(count, std::memory_order_release);
    {
        CrashInfo info(signal, frames, count);
        log(info);
        if (post) CrashPoster::post(info, url.c_str());
        Global::log.flush();
    }
    die(signal);
}

} // namespace

CrashReporter::CrashReporter(bool enabled, bool post, const std::string &url) : _enabled(enabled)
{
    if (!enabled) return;
    ::post = post && !url.empty();
    ::url = url;
    // The first backtrace() loads the unwinder, which allocates: done here, the handler's capture does not.
    void *probe[1];
    backtrace(probe, 1);
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGSEGV, &action, &oldsegv);
    sigaction(SIGABRT, &action, &oldabrt);
    sigaction(SIGILL, &action, &oldill);
}

CrashReporter::~CrashReporter()
{
    if (_enabled) restore();
}
