// The system logger is replaced by this binary's own openlog, syslog and
// closelog (no logging daemon runs here); they record what the destination sends.
#include "foundation/logging/listeners.h"
#include "foundation/logging/log.h"
#include "foundation/logging/syslog.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace
{

std::mutex recordMutex;
std::vector<std::string> recorded;

void record(const std::string &call)
{
    std::lock_guard lock(recordMutex);
    recorded.push_back(call);
}

// Empties the record as it returns it, so each check sees only the calls made since the previous
// one.
std::vector<std::string> taken()
{
    std::lock_guard lock(recordMutex);
    return std::exchange(recorded, {});
}

} // namespace

extern "C" void openlog(const char *ident, int option, int facility)
{
    record("openlog " + std::string(ident ? ident : "(null)") + " " + std::to_string(option) + " " +
           std::to_string(facility));
}

extern "C" void syslog(int priority, const char *format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Keeps the format apart from the finished text. The expected "%s" shows that a message
    // travels as an argument, so the "%s" inside "hello 100%s" is not expanded.
    record("syslog " + std::to_string(priority) + " " + format + " " + text);
}

extern "C" void closelog()
{
    record("closelog");
}

using namespace Norvander::Logging;

TEST(Syslog, LevelsAndTextAlone)
{
    // Drops calls recorded earlier in the process, which would otherwise head the expected list.
    taken();
    {
        Log log;
        // listed twice, made once
        Listeners listeners(log, Options("syslog, syslog"), nullptr);
        size_t syslogs = 0;
        for (const auto &listener : listeners.listeners())
            syslogs += dynamic_cast<Syslog *>(listener.get()) != nullptr;
        EXPECT_EQ(syslogs, 1u);
        Proxy(log, info) << "hello 100%s";
        Proxy(log, warning) << "careful";
        Proxy(log, critical) << "broken";
        // A priority outside the named ones is still delivered, at 6 like info.
        Proxy(log, static_cast<priority>(-3)) << "odd";
        log.flush();
    }
    // The listeners are declared after the log and so destroyed before it, which puts closelog
    // last. Without an identifier openlog gets a null pointer, recorded as "(null)".
    EXPECT_EQ(taken(), (std::vector<std::string>{"openlog (null) 9 8", "syslog 6 %s hello 100%s", "syslog 4 %s careful",
                                                 "syslog 2 %s broken", "syslog 6 %s odd", "closelog"}));

    Log log;
    {
        Syslog named(log, "kestrom-test", 1, 16);
    }
    // The identifier, option and facility arrive in openlog unchanged, and a destination that
    // carried no message still closes.
    EXPECT_EQ(taken(), (std::vector<std::string>{"openlog kestrom-test 1 16", "closelog"}));
}
