#include "tools.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Tools
{

Output run(const std::vector<std::string> &argv, const std::string &input)
{
    char path[] = "/tmp/kestrom-filter-input-XXXXXX";
    int in = mkstemp(path);
    if (in < 0) return {-1, {}};
    unlink(path);
    for (size_t at = 0; at < input.size();)
    {
        ssize_t written = write(in, input.data() + at, input.size() - at);
        if (written <= 0) return {-1, {}};
        at += static_cast<size_t>(written);
    }
    lseek(in, 0, SEEK_SET);
    int out[2];
    if (pipe(out) != 0) return {-1, {}};
    pid_t child = fork();
    if (child == 0)
    {
        dup2(in, 0);
        dup2(out[1], 1);
        close(out[0]);
        std::vector<char *> args;
        for (const std::string &arg : argv)
            args.push_back(const_cast<char *>(arg.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(in);
    close(out[1]);
    Output result{-1, {}};
    char buffer[65536];
    ssize_t got;
    while ((got = read(out[0], buffer, sizeof buffer)) > 0)
        result.text.append(buffer, static_cast<size_t>(got));
    close(out[0]);
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

Output python(const std::string &script, const std::string &input, const std::vector<std::string> &args)
{
    std::vector<std::string> argv = {"/usr/bin/python3", "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, input);
}

std::string hex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes)
    {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

testing::AssertionResult same(const std::string &actual, const std::string &expected)
{
    if (actual == expected) return testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    return testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                       << ", first difference at " << at << ": "
                                       << testing::PrintToString(actual.substr(at, 40)) << " against "
                                       << testing::PrintToString(expected.substr(at, 40));
}

std::string unhex(const std::string &digits)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    return bytes;
}

} // namespace Tools
