#pragma once
// A reusable harness for filters: a chain that is destroyed head first, a sink
// that keeps stable pieces by pointer, and feeding one input whole, byte by byte
// and at random split points with the caller's buffer poisoned after each call.
#include "foundation/filter/filter.h"

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace Harness
{

using Norvander::Filter::Result;

/// Owns the stages of one chain; the last one added is the head and is destroyed first.
class Chain
{
public:
    explicit Chain(Result *sink) : _sink(sink) {}
    Chain(const Chain &) = delete;
    Chain &operator=(const Chain &) = delete;
    ~Chain() { end(); }

    /// Builds a stage whose constructor takes the current head (the sink at first) where `next` goes.
    template <typename Stage, typename Make> Stage &build(Make make)
    {
        std::unique_ptr<Stage> stage = make(head());
        Stage &result = *stage;
        _stages.emplace_back(std::move(stage));
        return result;
    }

    /// A stage built as Stage(next, args...).
    template <typename Stage, typename... Args> Stage &add(Args &&...args)
    {
        return build<Stage>([&](Result *next) { return std::make_unique<Stage>(next, std::forward<Args>(args)...); });
    }
    /// A stage built as Stage(args..., next).
    template <typename Stage, typename... Args> Stage &addLast(Args &&...args)
    {
        return build<Stage>([&](Result *next) { return std::make_unique<Stage>(std::forward<Args>(args)..., next); });
    }

    Result *head() { return _stages.empty() ? _sink : _stages.back().get(); }

    /// Ends the data: destroys the stages head first.
    void end()
    {
        while (!_stages.empty())
            _stages.pop_back();
    }

private:
    Result *_sink;
    std::vector<std::unique_ptr<Result>> _stages;
};

/**
 * Keeps stable pieces by pointer and copies the others, as a zero-copy receiver
 * would; a stage that passes bytes as stable which do not outlive the call shows
 * up as a wrong (or, under the address checker, a faulting) output.
 */
class KeepingSink : public Result
{
public:
    using Result::append;
    size_t append(const char *data, size_t size, bool stable) override;
    size_t flush() override
    {
        ++flushes;
        return 0;
    }

    std::string text() const;

    size_t calls = 0;
    size_t flushes = 0;

private:
    struct Piece
    {
        const char *data;
        size_t size;
        std::string copy;
    };
    std::vector<Piece> _pieces;
};

/// Builds the stages of a chain in front of the sink.
using Builder = std::function<void(Chain &)>;

enum class Feed
{
    WholeStable,  // one call, bytes that outlive the chain
    Whole,        // one call, a temporary buffer
    Bytes,        // one call per byte, temporary buffers
    RandomSplits, // random piece sizes, temporary buffers
    SmallSplits,  // random piece sizes of 1 to 8 bytes, temporary buffers
};

/// Feeds `input` into a fresh chain in the way `feed` says and returns the output after the chain is destroyed.
std::string run(const Builder &build, const std::string &input, Feed feed, unsigned seed = 1);

/// Feeds `pieces` one call each, every call from a temporary buffer that is poisoned and freed after the call.
void feedPoisoned(Result &head, const std::vector<std::string> &pieces);

struct Case
{
    std::string name;
    Builder build;
    std::string input;
    /// What the whole output must be; when empty, only the agreement between the feeds is checked.
    std::optional<std::string> expected;
};

/// Test names show the case's name, not its bytes.
inline void PrintTo(const Case &test, std::ostream *out)
{
    *out << test.name;
}

/// Runs every feed (and several random seeds) and checks that all outputs agree and match `expected`.
void check(const Case &test);

} // namespace Harness
