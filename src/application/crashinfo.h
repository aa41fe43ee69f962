#pragma once
/*
 * What can still be learnt about a crash, read by the crash handler on the
 * crashing thread's own stack: the call stack, the exception being handled,
 * the executable mappings, the system and host names, the crashing thread's
 * name and how many threads carry each name. Every piece reads its source
 * while it is constructed and stays empty when that source cannot be read;
 * nothing here throws.
 *
 * Only the crash reporter and its poster use these; they allocate and read
 * files, so they are not async-signal-safe (the handler bounds its own run).
 */
#include "foundation/toolbox/backtrace.h"

#include <cstdint>
#include <map>
#include <string>

// The pieces have their own namespace: "Threads" is also the SMTP worker pool's.
namespace Crash
{

/// The exception the calling thread is handling: its demangled type, ":" and its what() text (or "other").
class ActiveException
{
public:
    ActiveException();
    virtual ~ActiveException() = default;
    const std::string &value() const { return _value; }

private:
    std::string _value;
};

/// The lines of /proc/self/maps of executable mappings, each with its newline.
class Libraries
{
public:
    Libraries();
    virtual ~Libraries() = default;
    const std::string &value() const { return _value; }

private:
    std::string _value;
};

/// The five uname fields joined by "; ".
class OS
{
public:
    OS();
    virtual ~OS() = default;
    const std::string &value() const { return _value; }

private:
    std::string _value;
};

class Hostname
{
public:
    Hostname();
    virtual ~Hostname() = default;
    /// Always NUL-terminated.
    const char *value() const { return _value; }

private:
    char _value[256];
};

/// The calling thread's name.
class Threadname
{
public:
    Threadname();
    virtual ~Threadname() = default;
    const std::string &value() const { return _value; }

private:
    std::string _value;
};

/// The number of threads of the process by name, names in byte order.
class Threads
{
public:
    Threads();
    virtual ~Threads() = default;
    const std::map<std::string, uint64_t> &value() const { return _value; }

private:
    std::map<std::string, uint64_t> _value;
};

} // namespace Crash

class CrashInfo
{
public:
    /// The crash of `signal` whose call stack, `count` frames innermost first, was captured with backtrace().
    CrashInfo(int signal, void *const *frames, int count);
    virtual ~CrashInfo() = default;

    const Norvander::Toolbox::Backtrace &backtrace() const { return _backtrace; }
    const Crash::ActiveException &exception() const { return _exception; }
    const Crash::Libraries &libraries() const { return _libraries; }
    const Crash::OS &os() const { return _os; }
    const Crash::Hostname &hostname() const { return _hostname; }
    const Crash::Threadname &threadname() const { return _threadname; }
    const Crash::Threads &threads() const { return _threads; }
    int signal() const { return _signal; }

    /// One line per frame, innermost first: function (module) [frame].
    std::string stack() const;
    /// One line per thread name: name:count.
    std::string names() const;

private:
    // built in this order
    Norvander::Toolbox::Backtrace _backtrace;
    Crash::ActiveException _exception;
    Crash::Libraries _libraries;
    Crash::OS _os;
    Crash::Hostname _hostname;
    Crash::Threadname _threadname;
    Crash::Threads _threads;
    int _signal;
};
