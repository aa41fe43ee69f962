#pragma once
// Cross-checks against outside programs.
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace CommandTest
{

/// Standard output of a command run on a file holding `input`.
inline std::string run(const std::string &command, const std::string &input)
{
    char path[] = "/tmp/tessarin-command-XXXXXX";
    const int descriptor = mkstemp(path);
    if (descriptor < 0) throw std::runtime_error("mkstemp failed");
    close(descriptor);
    std::ofstream(path, std::ios::binary) << input;
    FILE *pipe = popen((command + " " + path).c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("popen failed: " + command);
    std::string output;
    char buffer[4096];
    for (size_t read; (read = fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        output.append(buffer, read);
    const int status = pclose(pipe);
    unlink(path);
    if (status != 0) throw std::runtime_error("failed: " + command);
    return output;
}

} // namespace CommandTest
