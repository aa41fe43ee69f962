#pragma once
// The verdict of a benchmark's goal line. A figure stands for the work only when every request of its run got the
// answer the benchmark expected: a refused request is quick to answer, and a run of refusals meets any rate. So a goal
// reads "met" or "missed" only then, and "invalid" with the count of wrong answers otherwise.
#include <string>

namespace Bench
{

/// What a run asked for and got: its requests (messages, sessions...) and how many of them did not get the expected
/// answer (another status, a lost connection, a row not made).
struct Answers
{
    long requests = 0;
    long wrong = 0;

    /// Two runs' together, for a goal that compares them.
    Answers operator+(const Answers &other) const { return {requests + other.requests, wrong + other.wrong}; }
};

/// "met", "missed", or "invalid (...)" when the run got no answer at all or any wrong one.
inline std::string verdict(bool met, const Answers &answers)
{
    if (answers.wrong > 0)
        return "invalid (" + std::to_string(answers.wrong) + " wrong answers of " + std::to_string(answers.requests) +
               " requests)";
    if (answers.requests <= 0) return "invalid (no request answered)";
    return met ? "met" : "missed";
}

} // namespace Bench
