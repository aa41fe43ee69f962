#pragma once
// wrk's report (Debian's wrk, run with --latency) read back: the rate and latencies, the requests it counted and the
// wrong answers among them, so that a benchmark counts only what succeeded.
#include "common/goal.h"

#include <algorithm>
#include <sstream>
#include <string>

namespace Bench
{

/// What wrk reports of one run.
struct Wrk
{
    std::string rate = "?", p50 = "?", p99 = "?";
    /// The requests answered, wrong answers included.
    long requests = 0;
    /// Non-2xx or 3xx answers and socket errors (connect, read, write, timeout).
    long errors = 0;
    std::string output;

    Answers answers() const { return {requests, errors}; }
};

/// The word after `label` in wrk's report ("" when it is not there).
inline std::string after(const std::string &output, const std::string &label)
{
    const size_t at = output.find(label);
    if (at == std::string::npos) return "";
    const size_t start = output.find_first_not_of(' ', at + label.size());
    return output.substr(start, output.find_first_of(" \n", start) - start);
}

inline Wrk wrkReport(const std::string &output)
{
    Wrk run;
    run.output = output;
    run.rate = after(output, "Requests/sec:");
    // the distribution's lines, not the "+/- Stdev" column above them
    const std::string distribution = output.substr(std::min(output.find("Latency Distribution"), output.size()));
    run.p50 = after(distribution, "50%");
    run.p99 = after(distribution, "99%");
    const size_t in = output.find(" requests in ");
    if (in != std::string::npos)
    {
        const size_t line = output.rfind('\n', in) + 1;
        run.requests = std::stol(output.substr(line, in - line));
    }
    const std::string refused = after(output, "Non-2xx or 3xx responses:");
    if (!refused.empty()) run.errors += std::stol(refused);
    // "Socket errors: connect 0, read 0, write 0, timeout 0"
    const size_t socket = output.find("Socket errors:");
    if (socket != std::string::npos)
    {
        std::istringstream counts(output.substr(socket + 14, output.find('\n', socket) - socket - 14));
        for (std::string name, number; counts >> name >> number;)
            run.errors += std::stol(number);
    }
    return run;
}

/// Milliseconds of a wrk latency such as "812.00us", "3.41ms" or "1.20s"; -1 when there is none.
inline double milliseconds(const std::string &latency)
{
    if (latency.empty() || latency == "?") return -1;
    const double value = std::stod(latency);
    if (latency.ends_with("us")) return value / 1000;
    if (latency.ends_with("ms")) return value;
    if (latency.ends_with("s")) return value * 1000;
    return value;
}

} // namespace Bench
