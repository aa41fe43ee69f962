/*
 * Checks how one text holding several broker addresses is cut into single ones, and which login an
 * address gets when it names none. The split helper turns either outcome, a parsed list or a
 * thrown exception, into a vector of strings, so one table of cases can compare both by plain
 * equality.
 */
#include "amqp/addresses/addresses.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace
{

// The full text forms of a list, or the error text.
std::vector<std::string> split(const std::string &text)
{
    try
    {
        std::vector<std::string> result;
        for (const auto &address : RabbitMQ::Addresses(text))
            result.push_back(address.str());
        return result;
    }
    catch (const std::exception &error)
    {
        // The prefix keeps a refusal from being mistaken for a list that happens to hold one
        // address.
        return {std::string("error: ") + error.what()};
    }
}

} // namespace

TEST(RabbitMQAddresses, SplitsOnlyWhereAnotherSchemeFollows)
{
    const std::string refused = "error: AMQP address should start with \"amqp://\" or \"amqps://\"";
    struct Case
    {
        const char *what;
        std::string text;
        // An amqps address comes back with port 5671 written out although the input names no port,
        // while an amqp address without a port comes back unchanged.
        std::vector<std::string> expected;
    } cases[] = {
        {"one address", "amqp://u:p@a/", {"amqp://u:p@a/"}},
        {"comma alone", "amqp://u:p@a/,amqps://v:q@b/", {"amqp://u:p@a/", "amqps://v:q@b:5671/"}},
        {"comma and one blank", "amqp://u:p@a/, amqps://v:q@b/", {"amqp://u:p@a/", "amqps://v:q@b:5671/"}},
        {"three, mixed",
         "amqp://u:p@a/x,amqp://u:p@b/, amqp://u:p@c:5673/",
         {"amqp://u:p@a/x", "amqp://u:p@b/", "amqp://u:p@c:5673/"}},
        // the split ignores case; the address itself must still pass
        {"upper-case scheme", "amqp://u:p@a/, AMQP://v:q@b/", {refused}},
        {"comma in a password", "amqp://u:p,w@a/", {"amqp://u:p,w@a/"}},
        {"comma before another word", "amqp://u:p@a/,x=amqp://b", {"amqp://u:p@a/,x=amqp://b"}},
        {"two blanks do not split", "amqp://u:p@a/,  amqp://v:q@b/", {"amqp://u:p@a/,  amqp://v:q@b/"}},
        {"empty text", "", {refused}},
        {"no scheme", "localhost", {refused}},
        {"trailing comma", "amqp://u:p@a/,", {"amqp://u:p@a/,"}},
    };
    for (const auto &c : cases)
    {
        // The trace names the row in the failure output, since all rows fail on the same line.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(split(c.text), c.expected);
    }
}

TEST(RabbitMQAddresses, AddressesWithoutLoginTakeTheDefaultOne)
{
    RabbitMQ::Addresses list("amqp://localhost/");
    // An assertion rather than an expectation, because the lines below index the first element.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].login().user(), AMQP::Address::defaultLogin().user());
    EXPECT_EQ(list[0].login().password(), AMQP::Address::defaultLogin().password());
    EXPECT_EQ(list[0].hostname(), "localhost");
    EXPECT_EQ(list[0].vhost(), "/");
}
