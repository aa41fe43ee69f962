#pragma once
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ApplicationTest
{

/**
 * The options every server the tests build shares: one outbox consumer, a name
 * server on the test's own address where nothing listens, given up quickly, one
 * SMTP worker without implicit TLS, and the console, on the test's addresses and
 * without pages (an empty "www-dir": none of the machine's installed ones).
 */
inline std::vector<std::string> serverOptions(const std::string &nameserver, const std::string &smtpIp, int smtpPort,
                                              const std::string &consoleIp, int consolePort)
{
    return {
        "--www-dir=",       "--rabbitmq-consumers=1", "--dns-nameserver=" + nameserver,           "--dns-timeout=0.2",
        "--dns-attempts=1", "--smtp-ip=" + smtpIp,    "--smtp-port=" + std::to_string(smtpPort),  "--smtp-secure-port=",
        "--smtp-threads=1", "--www-ip=" + consoleIp,  "--www-port=" + std::to_string(consolePort)};
}

/// The write end of the pipe back to the test, inside a child of `inChild`.
inline int &channel()
{
    static int fd = -1;
    return fd;
}

/// From the child: text for the test, sent at once (before the child may die).
inline void say(const std::string &text)
{
    if (::write(channel(), text.data(), text.size()) != ssize_t(text.size())) _exit(3);
}

/// Becomes the user for good, as a start under runuser would: groups, group id, user id.
inline void become(const char *name)
{
    const passwd *user = getpwnam(name);
    if (user == nullptr) throw std::runtime_error(std::string("no user ") + name);
    if (initgroups(user->pw_name, user->pw_gid) != 0 || setgid(user->pw_gid) != 0 || setuid(user->pw_uid) != 0)
        throw std::runtime_error(std::string("cannot become ") + name + ": " + strerror(errno));
}

/**
 * Runs work in a child process (as `user` when given), for what changes the
 * process for good: namespaces, user ids, signals, the main loop. Returns
 * everything the child said and the text it returned or threw; an abnormal
 * end is appended as " [exit N]" or " [signal N]". The child gets 30 seconds.
 */
inline std::string inChild(const std::function<std::string()> &work, const char *user = nullptr)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return "pipe failed";
    pid_t pid = fork();
    if (pid == 0)
    {
        close(fds[0]);
        channel() = fds[1];
        alarm(30);
        std::string result;
        try
        {
            if (user != nullptr) become(user);
            result = work();
        }
        catch (const std::exception &error)
        {
            result = std::string("exception: ") + error.what();
        }
        say(result);
        _exit(0);
    }
    close(fds[1]);
    std::string result;
    char buffer[4096];
    for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, size_t(got));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) result += " [signal " + std::to_string(WTERMSIG(status)) + "]";
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) result += " [exit " + std::to_string(WEXITSTATUS(status)) + "]";
    return result;
}

} // namespace ApplicationTest
