/*
 * Runs a program as a child process that reads its input from a temporary file and writes to a
 * pipe. The parent collects the pipe until end of file, then waits for the child and returns exit
 * status, output and elapsed time.
 */
#include "child.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Child
{

Output run(const std::vector<std::string> &argv, const std::string &input)
{
    Output result{-1, {}, 0};
    // The input goes through a file, so that a child that writes before it has
    // read everything cannot block on a full pipe.
    char path[] = "/tmp/kestrom-child-input-XXXXXX";
    int in = mkstemp(path);
    if (in < 0) return result;
    // The open descriptor keeps the file usable without its name, so nothing is left behind on any
    // later return.
    unlink(path);
    for (size_t at = 0; at < input.size();)
    {
        ssize_t written = write(in, input.data() + at, input.size() - at);
        if (written <= 0)
        {
            close(in);
            return result;
        }
        at += static_cast<size_t>(written);
    }
    // The child shares this file offset, which writing left at the end; without the rewind it
    // would read nothing.
    lseek(in, 0, SEEK_SET);
    int out[2];
    if (pipe(out) != 0)
    {
        close(in);
        return result;
    }
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0)
    {
        dup2(in, 0);
        dup2(out[1], 1);
        close(out[0]);
        std::vector<char *> args;
        args.reserve(argv.size() + 1);
        for (const std::string &arg : argv)
            args.push_back(const_cast<char *>(arg.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only when execv fails; _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    close(in);
    // read reports end of file only once every write end is closed, the parent's own included.
    close(out[1]);
    char buffer[65536];
    ssize_t got;
    while ((got = read(out[0], buffer, sizeof buffer)) > 0)
        result.text.append(buffer, static_cast<size_t>(got));
    close(out[0]);
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

} // namespace Child
