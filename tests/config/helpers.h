#pragma once
#include "config/file.h"
#include "foundation/toolbox/tempdir.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ConfigTest
{

/// The argument vector of a configuration, first built, last gone.
struct Arguments
{
    explicit Arguments(const std::vector<std::string> &arguments) : strings(arguments)
    {
        for (const auto &argument : strings)
            pointers.push_back(argument.c_str());
        pointers.push_back(nullptr);
    }
    const std::vector<std::string> strings;
    std::vector<const char *> pointers;
};

/// A configuration that owns its arguments.
class Owning : private Arguments, public Config::File
{
public:
    explicit Owning(const std::vector<std::string> &arguments)
        : Arguments(arguments), Config::File(static_cast<int>(strings.size()), pointers.data())
    {
    }
};

/// A configuration that reads no global file and writes nothing outside a temporary directory.
class Build
{
public:
    Build()
        : _base{"kestrom", "--ignore-global-config", "--application-log=stderr",
                "--database=sqlite://" + _dir.path("s.sqlite")}
    {
        for (const char *log : {"send", "received", "download", "www"})
        {
            _base.push_back("--" + std::string(log) + "-log=" + _dir.path(std::string(log) + ".log"));
            _base.push_back("--" + std::string(log) + "-bin-log=" + _dir.path(std::string(log) + ".bin"));
        }
    }

    const TempDir &dir() const { return _dir; }

    std::unique_ptr<Config::File> operator()(const std::vector<std::string> &extra = {}) const
    {
        std::vector<std::string> all = _base;
        all.insert(all.end(), extra.begin(), extra.end());
        return make(all);
    }

    /// The error text, or "accepted".
    std::string failure(const std::vector<std::string> &extra) const
    {
        try
        {
            (*this)(extra);
            return "accepted";
        }
        catch (const std::exception &error)
        {
            return error.what();
        }
    }

    /// Exactly these arguments, kept as long as the configuration, which reads them again (as main's argv).
    static std::unique_ptr<Config::File> make(const std::vector<std::string> &arguments)
    {
        return std::make_unique<Owning>(arguments);
    }

private:
    TempDir _dir;
    std::vector<std::string> _base;
};

/// Sets environment variables for one test and puts the old values back.
class Environment
{
public:
    Environment() = default;
    Environment(const Environment &) = delete;
    ~Environment()
    {
        for (auto it = _saved.rbegin(); it != _saved.rend(); ++it)
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
    }
    void set(const std::string &name, const std::string &value)
    {
        const char *old = getenv(name.c_str());
        _saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> _saved;
};

/**
 * Runs work in a child process, for what changes the process for good (a
 * private network or mount namespace), and returns what it returned, or
 * "exception: " and the text of what it threw.
 */
inline std::string isolated(const std::function<std::string()> &work)
{
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    pid_t pid = fork();
    if (pid == 0)
    {
        close(fds[0]);
        std::string result;
        try
        {
            result = work();
        }
        catch (const std::exception &error)
        {
            result = std::string("exception: ") + error.what();
        }
        ssize_t written = write(fds[1], result.data(), result.size());
        _exit(written == ssize_t(result.size()) ? 0 : 1);
    }
    close(fds[1]);
    std::string result;
    char buffer[4096];
    for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, size_t(got));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) result += " (child failed)";
    return result;
}

} // namespace ConfigTest
