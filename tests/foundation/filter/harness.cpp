/*
 * Runs one input through a freshly built chain of filters in several ways and checks that the
 * output stays the same. The input is cut into pieces, each piece is fed from a buffer that is
 * overwritten and freed after the call, and the sink's text is read once the chain is destroyed.
 * The output for the input given whole and stable is the reference for all the other feeds.
 */
#include "harness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace Harness
{

size_t KeepingSink::append(const char *data, size_t size, bool stable)
{
    ++calls;
    // A null data pointer marks a copied piece for text(), which reads stable pieces through their
    // pointer only when it is called.
    if (stable)
        _pieces.push_back({data, size, {}});
    else
        _pieces.push_back({nullptr, size, std::string(data, size)});
    return size;
}

std::string KeepingSink::text() const
{
    std::string text;
    for (const Piece &piece : _pieces)
    {
        if (piece.data != nullptr)
            text.append(piece.data, piece.size);
        else
            text += piece.copy;
    }
    return text;
}

void feedPoisoned(Result &head, const std::vector<std::string> &pieces)
{
    for (const std::string &piece : pieces)
    {
        // A fresh allocation per call, so a kept pointer is a use after free.
        std::unique_ptr<char[]> buffer(new char[piece.size() + 1]);
        memcpy(buffer.get(), piece.data(), piece.size());
        head.append(buffer.get(), piece.size(), false);
        // The overwriting makes a late read show up as wrong text even without an address checker.
        memset(buffer.get(), 0xA5, piece.size() + 1);
    }
}

namespace
{

std::vector<std::string> cut(const std::string &input, Feed feed, unsigned seed)
{
    std::vector<std::string> pieces;
    std::mt19937 random(seed);
    // Random pieces go up to a third of the input but at least 2 bytes: 30 bytes allow 10, 3 bytes
    // allow 2.
    size_t largest = feed == Feed::SmallSplits ? 8 : std::max<size_t>(2, input.size() / 3);
    // Empty input gives no pieces, so the chain is then only built and destroyed, without a single
    // append.
    for (size_t at = 0; at < input.size();)
    {
        size_t size = feed == Feed::Bytes ? 1 : std::uniform_int_distribution<size_t>(1, largest)(random);
        size = std::min(size, input.size() - at);
        pieces.push_back(input.substr(at, size));
        at += size;
    }
    return pieces;
}

const char *feedName(Feed feed)
{
    switch (feed)
    {
    case Feed::WholeStable:
        return "whole, stable";
    case Feed::Whole:
        return "whole";
    case Feed::Bytes:
        return "byte by byte";
    case Feed::RandomSplits:
        return "random splits";
    case Feed::SmallSplits:
        return "small random splits";
    }
    return "?";
}

} // namespace

std::string run(const Builder &build, const std::string &input, Feed feed, unsigned seed)
{
    // The sink outlives the chain because the stages may deliver their last bytes while being
    // destroyed.
    KeepingSink sink;
    {
        Chain chain(&sink);
        build(chain);
        if (feed == Feed::WholeStable)
            chain.head()->append(input.data(), input.size(), true);
        else if (feed == Feed::Whole)
            feedPoisoned(*chain.head(), {input});
        else
            feedPoisoned(*chain.head(), cut(input, feed, seed));
    }
    return sink.text();
}

void check(const Case &test)
{
    SCOPED_TRACE(test.name);
    // The feeds below are compared with this output, not with expected, so a case without an
    // expected text is still tested.
    std::string whole = run(test.build, test.input, Feed::WholeStable);
    if (test.expected)
    {
        EXPECT_EQ(whole, *test.expected);
    }
    for (Feed feed : {Feed::Whole, Feed::Bytes})
        EXPECT_EQ(run(test.build, test.input, feed), whole) << feedName(feed);
    for (Feed feed : {Feed::RandomSplits, Feed::SmallSplits})
        for (unsigned seed = 1; seed <= 6; ++seed)
            EXPECT_EQ(run(test.build, test.input, feed, seed), whole) << feedName(feed) << ", seed " << seed;
}

} // namespace Harness
