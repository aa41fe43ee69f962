/*
 * Takes a snapshot of the process at a crash and turns parts of it into text. Constructing a
 * CrashInfo does all the reading, piece by piece; stack() and names() later only format what was
 * stored. The exception and the thread name belong to the calling thread, so the object has to be
 * built on the thread that crashed, while the exception is still being handled.
 */
#include "application/crashinfo.h"

#include "foundation/toolbox/filecontents.h"

#include <dirent.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <fstream>

namespace Crash
{

namespace
{

/// A comm file's content without the kernel's trailing newline.
std::string comm(const std::string &path)
{
    std::string text = Norvander::Toolbox::FileContents(path.c_str());
    // pop_back on an empty string is undefined, so an empty text is returned as it is; Threads
    // relies on that to skip a thread.
    if (!text.empty()) text.pop_back();
    return text;
}

} // namespace

ActiveException::ActiveException()
{
    const std::type_info *type = abi::__cxa_current_exception_type();
    // Without an exception in flight the bare throw below would call std::terminate, so the value
    // stays empty instead.
    if (type == nullptr) return;
    const char *mangled = type->name();
    // A leading '*' is a marker of the C++ runtime, not part of the mangled name, and the
    // demangler would not accept it.
    if (*mangled == '*') ++mangled;
    int status = 0;
    char *demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    // "St13runtime_error" becomes "std::runtime_error"; a name that cannot be demangled is kept in
    // its mangled form. The demangled buffer comes from malloc, hence the free, which accepts
    // null.
    _value = status == 0 && demangled != nullptr ? demangled : mangled;
    free(demangled);
    _value.push_back(':');
    try
    {
        // Rethrowing is how the handled object is reached without knowing its type; both catch
        // clauses are here, so it does not leave the constructor.
        throw;
    }
    catch (const std::exception &exception)
    {
        _value.append(exception.what());
    }
    catch (...)
    {
        _value.append("other");
    }
}

Libraries::Libraries()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
    {
        // the permission field follows the address range: "r-xp" has its x three places after the blank
        size_t blank = line.find(' ');
        // In "7f00-7f10 r-xp" the blank is at 9 and the x at 12. The size test comes first, so a
        // short line is skipped and not read past its end.
        if (blank == std::string::npos || blank + 3 >= line.size() || line[blank + 3] != 'x') continue;
        _value.append(line).push_back('\n');
    }
}

OS::OS()
{
    struct utsname name;
    if (uname(&name) != 0) return;
    for (const char *field : {name.sysname, name.nodename, name.release, name.version, name.machine})
    {
        // This compares addresses, not text: only the first field gets no separator, even if
        // another field has the same content.
        if (field != name.sysname) _value.append("; ");
        _value.append(field);
    }
}

Hostname::Hostname()
{
    if (gethostname(_value, sizeof _value) != 0) _value[0] = '\0';
    // gethostname may leave a truncated name without a terminator, so the last byte is set in
    // every case.
    _value[sizeof _value - 1] = '\0';
}

Threadname::Threadname()
{
    // The main thread's id equals the process id: in process 100, thread 100 reads /proc/self/comm
    // and thread 107 reads /proc/self/task/107/comm.
    pid_t thread = static_cast<pid_t>(syscall(SYS_gettid));
    _value = comm(thread == getpid() ? std::string("/proc/self/comm")
                                     : "/proc/self/task/" + std::to_string(thread) + "/comm");
}

Threads::Threads()
{
    DIR *directory = opendir("/proc/self/task/");
    if (directory == nullptr) return;
    while (const dirent *entry = readdir(directory))
    {
        if (entry->d_name[0] == '.') continue;
        std::string name = comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        // a thread that ended since the listing has no file any more
        if (!name.empty()) ++_value[name];
    }
    closedir(directory);
}

} // namespace Crash

CrashInfo::CrashInfo(int signal, void *const *frames, int count) : _backtrace(frames, count), _signal(signal) {}

std::string CrashInfo::stack() const
{
    std::string text;
    for (const auto &frame : _backtrace.items())
        text.append(frame.function())
            .append(" (")
            .append(frame.module())
            .append(") [")
            .append(frame.line())
            .append("]\n");
    return text;
}

std::string CrashInfo::names() const
{
    std::string text;
    // Three threads named "worker" give the single line "worker:3".
    for (const auto &[name, count] : _threads.value())
        text.append(name).append(":").append(std::to_string(count)).push_back('\n');
    return text;
}
