#pragma once
// Outside programs the OpenSSL tests check against: the openssl tool and
// Debian's python3 with its cryptography package, run as child processes in a
// temporary directory.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace Peers
{

/// Standard output of a shell command; throws when it does not exit with 0.
inline std::string run(const std::string &command)
{
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
    std::string output;
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        output.append(buffer, got);
    const int status = pclose(pipe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("failed: " + command + "\n" + output);
    return output;
}

inline std::string read(const std::filesystem::path &path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

inline void write(const std::filesystem::path &path, const std::string &data)
{
    std::ofstream(path, std::ios::binary) << data;
}

inline std::string hex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : bytes)
    {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 15]);
    }
    return text;
}

inline std::string unhex(const std::string &text)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

/// A fresh temporary directory, removed with the object.
class TempDir
{
public:
    TempDir()
    {
        char pattern[] = "/tmp/kestrom-openssl-XXXXXX";
        if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
        path = pattern;
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string operator/(const std::string &name) const { return (path / name).string(); }

    std::filesystem::path path;
};

/// Runs a python3 script (Debian's, which has the cryptography package) with arguments.
inline std::string python(const TempDir &dir, const std::string &script, const std::string &arguments = "")
{
    write(dir / "script.py", script);
    return run("/usr/bin/python3 " + (dir / "script.py") + " " + arguments);
}

} // namespace Peers
