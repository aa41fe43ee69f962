#pragma once
// Runs an outside program as a child process with a fixed input; shared by the
// cross-checks and the benchmarks.
#include <string>
#include <vector>

namespace Child
{

struct Output
{
    int status;       // exit status, or -1 when the program could not run
    std::string text; // what it wrote to standard output
    double seconds;   // from its start to its exit
};

/// Runs `argv[0]` (a path) with the arguments, `input` on standard input.
Output run(const std::vector<std::string> &argv, const std::string &input = "");

} // namespace Child
