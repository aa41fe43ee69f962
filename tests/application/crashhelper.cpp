/*
 * The crashing child of the crash reporter's tests: it builds the
 * configuration from its arguments (after the first, which says how to
 * crash), attaches the application log's destinations and installs the
 * reporter as the server does, names its initial thread "main", and crashes.
 *
 * Two ways reach inside the handler: this program's own gethostname, which
 * the reporter calls while it collects, faults ("handler-fault") or waits for
 * a lock that the crashing thread holds ("handler-blocked").
 */
#include "application/crashreporter.h"
#include "config/file.h"
#include "foundation/logging/listeners.h"
#include "global/log.h"

#include <pthread.h>
#include <sys/prctl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{

std::string mode;
std::mutex held;

__attribute__((no_sanitize("address", "undefined"), noinline)) void fault()
{
    // an address that the optimiser cannot see is null
    static volatile int *volatile target = nullptr;
    *target = 1;
}

[[noreturn]] void crash()
{
    if (mode == "segv" || mode == "handler-fault") fault();
    if (mode == "handler-blocked")
    {
        held.lock();
        fault();
    }
    if (mode == "terminate") throw std::runtime_error("crash test: Grüße, déjà vu ✓");
    if (mode == "int") throw 42;
    if (mode == "ill") raise(SIGILL);
    // sent to the process, as `kill -SEGV` from outside: any thread that does not block it may take it
    if (mode == "kill") kill(getpid(), SIGSEGV);
    if (mode == "smtp")
    {
        // eight named workers, the fifth of which crashes once all are named; the others stay
        std::vector<std::thread> workers;
        std::mutex gate;
        gate.lock();
        for (int i = 0; i < 8; ++i)
        {
            workers.emplace_back(
                [i, &gate]
                {
                    pthread_setname_np(pthread_self(), "smtp");
                    gate.lock();
                    gate.unlock();
                    if (i == 4) fault();
                    // the others live on until the process ends
                    for (;;)
                        pause();
                });
        }
        for (;;)
        {
            // all eight named: then open the gate
            int named = 0;
            for (auto &worker : workers)
            {
                char name[16] = {};
                pthread_getname_np(worker.native_handle(), name, sizeof name);
                named += strcmp(name, "smtp") == 0;
            }
            if (named == 8) break;
            std::this_thread::yield();
        }
        gate.unlock();
        for (auto &worker : workers)
            worker.join();
    }
    _exit(99);
}

} // namespace

/// The reporter's source of the host name; see the top of the file.
extern "C" int gethostname(char *name, size_t size)
{
    if (mode == "handler-fault") fault();
    if (mode == "handler-blocked") held.lock();
    struct utsname system;
    if (uname(&system) != 0 || size == 0) return -1;
    strncpy(name, system.nodename, size - 1);
    name[size - 1] = '\0';
    return 0;
}

int main(int argc, char *argv[])
{
    if (argc < 2) return 2;
    prctl(PR_SET_NAME, "main");
    std::vector<const char *> arguments{argv[0]};
    for (int i = 2; i < argc; ++i)
        arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    Config::File config(int(arguments.size()) - 1, arguments.data());
    Norvander::Logging::Listeners listeners(Global::log, config.logging(), nullptr);
    CrashReporter reporter(config.server().crashReport(), config.server().crashPost(),
                           config.server().crashReportUrl());
    mode = argv[1];
    crash();
}
