#pragma once
// Outside programs the OpenSSL tests check against: the openssl tool and
// Debian's python3 with its cryptography package, run as child processes in a
// temporary directory.
#include "fixtures/command.h"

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

using Fixtures::run;

inline std::string read(const std::filesystem::path &path)
{
    return Fixtures::readFile(path);
}

inline void write(const std::filesystem::path &path, const std::string &data)
{
    Fixtures::writeFile(path, data);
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
class TempDir : public Fixtures::TempDir
{
public:
    TempDir() : Fixtures::TempDir("openssl") {}
};

/// Runs a python3 script (Debian's, which has the cryptography package) with arguments.
inline std::string python(const TempDir &dir, const std::string &script, const std::string &arguments = "")
{
    write(dir / "script.py", script);
    return run("/usr/bin/python3 " + (dir / "script.py") + " " + arguments);
}

} // namespace Peers
