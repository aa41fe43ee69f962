#pragma once
// Running a command for its output, and the RSA-2048 rates that `openssl speed` measures on this machine.
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>

namespace DkimBench
{

inline std::string run(const std::string &command)
{
    FILE *pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    for (size_t got; pipe != nullptr && (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, got);
    if (pipe != nullptr) pclose(pipe);
    return output;
}

/// Signs and verifies per second of `openssl speed -seconds N rsa2048`; zeros when it did not run.
inline std::pair<double, double> opensslRsa2048(int seconds)
{
    std::pair<double, double> rates{0, 0};
    std::istringstream lines(run("openssl speed -seconds " + std::to_string(seconds) + " -mr rsa2048 2>/dev/null"));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("+F2:", 0) == 0)
        {
            // +F2:index:bits:signs per second:verifies per second
            std::istringstream fields(line);
            std::string part[5];
            for (auto &p : part)
                std::getline(fields, p, ':');
            rates = {std::stod(part[3]), std::stod(part[4])};
        }
    return rates;
}

} // namespace DkimBench
