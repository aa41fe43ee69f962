#include "foundation/logging/listeners.h"

#include "foundation/logging/file.h"
#include "foundation/logging/stream.h"
#include "foundation/logging/syslog.h"

#include <fcntl.h>
#include <iostream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Norvander::Logging
{

namespace
{

// Creates a missing log file for the run-as user. The owner is changed on the
// descriptor just opened, never by name: a link planted at the path between
// the open and a chown by name would hand another file to that user.
void create(const std::string &path, const char *user)
{
    struct stat status;
    if (stat(path.c_str(), &status) == 0) return;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0640);
    if (fd < 0) return;
    if (user != nullptr)
        if (struct passwd *account = getpwnam(user)) (void)!fchown(fd, account->pw_uid, account->pw_gid);
    close(fd);
}

} // namespace

Listeners::Listeners(Log &log, const Options &options, const char *user)
{
    try
    {
        if (options.stdout() || isatty(1)) _listeners.push_back(std::make_unique<Stream>(log, std::cout));
        if (options.stderr()) _listeners.push_back(std::make_unique<Stream>(log, std::cerr));
        if (options.syslog()) _listeners.push_back(std::make_unique<Syslog>(log));
        for (const std::string &path : options.files())
        {
            create(path, user);
            _listeners.push_back(std::make_unique<File>(log, path.c_str()));
        }
    }
    catch (...)
    {
        clear();
        throw;
    }
}

Listeners::~Listeners()
{
    clear();
}

void Listeners::clear()
{
    for (auto &listener : _listeners)
        listener.reset();
    _listeners.clear();
}

} // namespace Norvander::Logging
