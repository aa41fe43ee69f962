/*
 * Checks how system configuration reaches the resolver: resolv.conf text is parsed into a
 * ResolvConf, a Config is built from that, and a hosts table answers queries without a network.
 * Parser tests write their text to a temporary file and compare the parsed values. Hosts tests
 * wrap a query in a minimal operation and pass it to notify() with a handler that keeps the
 * response. The tests for the default search list and for Config first install system files
 * through a fixture, and the former needs the right to create a UTS namespace.
 */
#include "dns/resolver/config.h"
#include "dns/resolver/extractor.h"
#include "dns/resolver/handler.h"
#include "dns/resolver/hosts.h"
#include "dns/resolver/lines.h"
#include "dns/resolver/message.h"
#include "dns/resolver/operation.h"
#include "dns/resolver/query.h"
#include "dns/resolver/record.h"
#include "dns/resolver/resolvconf.h"
#include "dns/resolver/reverse.h"
#include "fixtures/systemfiles.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace DNS;

namespace
{

/// A file with the given text for the life of the object.
class TempFile
{
public:
    explicit TempFile(const std::string &content)
    {
        // mkstemp writes the chosen name over the six X, so this has to be a writable array and
        // not a pointer to a literal.
        char path[] = "/tmp/kestrom-dnsconf-XXXXXX";
        int fd = mkstemp(path);
        // The fatal ASSERT macros return from the function and cannot be used in a constructor,
        // hence EXPECT.
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, content.data(), content.size()), ssize_t(content.size()));
        close(fd);
        _path = path;
    }
    ~TempFile() { unlink(_path.c_str()); }
    const char *path() const { return _path.c_str(); }

private:
    std::string _path;
};

// The file is deleted when this returns, so the result must have taken in all it needs during
// construction. Without strict, lines that cannot be used are skipped instead of throwing.
ResolvConf read(const std::string &content, bool strict = false)
{
    TempFile file(content);
    return ResolvConf(file.path(), strict);
}

std::vector<std::string> searchpaths(const ResolvConf &conf)
{
    std::vector<std::string> result;
    for (size_t i = 0; i < conf.searchpaths(); ++i)
        result.push_back(conf.searchpath(i));
    return result;
}

} // namespace

TEST(ResolvConf, Options)
{
    struct Case
    {
        const char *line;
        // Options absent from a line keep their defaults: timeout 5, attempts 2, no rotation,
        // ndots 1. Larger values are cut to 30, 5 and 15. In "timeout:2\tattempts:4" the tab
        // leaves a single word, of which atoi reads the 2 and stops.
        size_t timeout, attempts;
        bool rotate;
        unsigned ndots;
    } cases[] = {
        {"options timeout:1 attempts:3 rotate ndots:2", 1, 3, true, 2},
        {"options ndots:2 rotate attempts:3 timeout:1", 1, 3, true, 2},
        {"options timeout:99 attempts:9 ndots:20", 30, 5, false, 15},
        {"options timeout:x attempts:-3 ndots:", 0, 0, false, 0}, // atoi; negative counts as 0
        {"options  timeout:2\tattempts:4", 2, 2, false, 1},       // a tab does not split: attempts is lost
        {"options debug edns0 timeout:3", 3, 2, false, 1},
        {"OPTIONS rotate", 5, 2, true, 1},
        {" options rotate", 5, 2, false, 1}, // indented: not a keyword, skipped
    };
    for (const auto &c : cases)
    {
        // With a search line present, the search list does not fall back to the domain of this
        // machine's host name.
        ResolvConf conf = read(std::string("search a.example\n") + c.line + "\n");
        EXPECT_EQ(conf.timeout(), c.timeout) << c.line;
        EXPECT_EQ(conf.attempts(), c.attempts) << c.line;
        EXPECT_EQ(conf.rotate(), c.rotate) << c.line;
        EXPECT_EQ(conf.ndots(), c.ndots) << c.line;
    }
}

TEST(ResolvConf, NameserversAndSearchLists)
{
    ResolvConf conf = read("# comment\n; other comment\n\nnameserver 127.0.0.53\nnameserver\t::1  \n"
                           "nameserver not-an-address\nsearch one.example two.example\n"
                           "search  b.example \t c.example  \ndomain ignored.example\nsortlist 1.2.3.4\n");
    // Two of the four nameserver and lookalike lines would not do: the tab and trailing blanks
    // around ::1 are accepted, and the line without a valid address is skipped.
    ASSERT_EQ(conf.nameservers(), 2u);
    EXPECT_EQ(conf.nameserver(0), Ip("127.0.0.53"));
    EXPECT_EQ(conf.nameserver(1), Ip("::1"));
    // A later search line replaces an earlier one instead of adding to it, and the domain line has
    // no effect.
    EXPECT_EQ(searchpaths(conf), (std::vector<std::string>{"b.example", "c.example"}));
}

TEST(ResolvConf, StrictReadingNamesTheFailure)
{
    struct Case
    {
        const char *line;
        const char *reason;
    } cases[] = {
        {"nameserver 300.0.0.1", "invalid IP address supplied"},
        {"domain example.org", "not implemented: domain example.org"},
        {"sortlist 10.0.0.0", "unrecognized: sortlist 10.0.0.0"},
        {"  nameserver 127.0.0.1", "unrecognized:   nameserver 127.0.0.1"},
    };
    for (const auto &c : cases)
    {
        TempFile file(std::string(c.line) + "\n");
        try
        {
            ResolvConf conf(file.path(), true);
            ADD_FAILURE() << c.line;
        }
        catch (const std::runtime_error &error)
        {
            // The message is the path, a colon and the reason. An unrecognized line is quoted with
            // its indentation, hence the three blanks in the last row.
            EXPECT_EQ(error.what(), std::string(file.path()) + ": " + c.reason);
        }
        // The same line is no error when reading is not strict.
        EXPECT_NO_THROW(ResolvConf(file.path(), false));
    }
    try
    {
        ResolvConf conf("/nonexistent/resolv.conf");
        ADD_FAILURE();
    }
    catch (const std::runtime_error &error)
    {
        EXPECT_STREQ(error.what(), "/nonexistent/resolv.conf: failed to open file");
    }
}

TEST(ResolvConf, LocalDomainIsTheDefaultSearchList)
{
    // A private UTS namespace lets the test choose the host name.
    Fixtures::SystemFiles::install("", "");
    // From here on sethostname() changes the name in this namespace only, not that of the machine.
    ASSERT_EQ(unshare(CLONE_NEWUTS), 0) << "needs root";
    // The domain is what follows the first dot, without the trailing one: "mx1.local.example."
    // gives "local.example". A name without a dot gives no search path.
    for (auto [hostname, expected] : {std::pair{"mx1.local.example.", "local.example"}, std::pair{"plainhost", ""}})
    {
        ASSERT_EQ(sethostname(hostname, strlen(hostname)), 0);
        ResolvConf conf = read("# only comments\n");
        EXPECT_EQ(conf.nameservers(), 0u);
        EXPECT_EQ(conf.timeout(), 5u);
        EXPECT_EQ(conf.attempts(), 2u);
        if (*expected == '\0')
            EXPECT_EQ(conf.searchpaths(), 0u);
        else
            EXPECT_EQ(searchpaths(conf), std::vector<std::string>{expected});
    }
}

TEST(Config, TakesResolvConfWithTheSettersClamps)
{
    Fixtures::SystemFiles::install("nameserver 127.0.0.53\nsearch s.example\n", "192.0.2.7 listed.example\n");
    struct Case
    {
        const char *options;
        // The interval follows the timeout taken from resolv.conf, down to the lower limit of 0.1.
        double timeout, interval;
        size_t attempts;
    } cases[] = {
        {"", 5, 5, 2},
        {"options timeout:0 attempts:0", 0.1, 0.1, 1}, // at least one attempt, at least 0.1 s
        {"options timeout:7 attempts:4", 7, 7, 4},
    };
    for (const auto &c : cases)
    {
        Config config(read(std::string("nameserver 127.0.0.53\nsearch s.example\n") + c.options + "\n"));
        EXPECT_DOUBLE_EQ(config.timeout(), c.timeout) << c.options;
        EXPECT_DOUBLE_EQ(config.interval(), c.interval) << c.options;
        EXPECT_EQ(config.attempts(), c.attempts) << c.options;
        EXPECT_EQ(config.nameservers(), 1u);
        EXPECT_EQ(config.searchpath(0), "s.example");
        // Config was given only a ResolvConf; the host name comes from the hosts text installed
        // above, and letter case does not matter.
        EXPECT_TRUE(config.exists("LISTED.example"));
        EXPECT_FALSE(config.exists("other.example"));
    }
    // Without a ResolvConf, Config has defaults of its own: 60, 5 attempts and interval 2, where
    // an empty resolv.conf leads to 5, 2 and 5.
    Config defaults;
    EXPECT_DOUBLE_EQ(defaults.timeout(), 60);
    EXPECT_EQ(defaults.attempts(), 5u);
    EXPECT_DOUBLE_EQ(defaults.interval(), 2);
    EXPECT_FALSE(defaults.rotate());
    EXPECT_EQ(defaults.ndots(), 1);
    EXPECT_EQ(defaults.nameservers(), 0u);
    // With false the installed resolv.conf is not consulted, so its name server does not appear.
    EXPECT_EQ(createConfig(false)->nameservers(), 0u);
    EXPECT_EQ(createConfig(true)->searchpath(0), "s.example") << "the bound resolv.conf of this process";
}

TEST(Lines, Routines)
{
    // Gives the length without trailing white space: of seven bytes, the last four are blank, tab,
    // CR and LF.
    EXPECT_EQ(linesize("abc \t\r\n", 7), 3u);
    EXPECT_EQ(linesize("   ", 3), 0u);
    EXPECT_EQ(whitesize(" \tx", 3), 2u);
    const char *text = "ab cd";
    EXPECT_EQ(findwhite(text, 5), text + 2);
    EXPECT_EQ(findwhite("abcd", 4), nullptr);
    // The result is the offset of the value: six letters of the keyword, in either case, plus two
    // blanks. A result of 0 stands both for another word and for a keyword with nothing after it.
    EXPECT_EQ(check("Search  a", 9, "search"), 8u);
    EXPECT_EQ(check("searcha", 7, "search"), 0u);
    EXPECT_EQ(check("search", 6, "search"), 0u);
}

namespace
{

class Captured : public Handler
{
public:
    // Keeps a Response of its own, so it can be read after the callback. The parameter hides the
    // member, hence this->.
    void onReceived(const Operation *, const Response &response) override { this->response.emplace(response); }
    std::optional<Response> response;
};

// Supplies just the query that notify() is to answer. It has no handler itself, as the response
// goes to the one passed to notify().
class QueryOperation : public Operation
{
public:
    QueryOperation(const char *name, int type) : Operation(nullptr), _query(0, name, type, Bits()) {}
    const Query &query() const override { return _query; }
    void cancel() override {}

private:
    Query _query;
};

std::vector<std::string> answers(const Hosts &hosts, const char *name, int type)
{
    QueryOperation operation(name, type);
    Captured captured;
    hosts.notify(Request(operation.query()), &captured, &operation);
    std::vector<std::string> result;
    // Tells a handler that was not called from a response without records, which gives an empty
    // vector. The response has to come before notify() returns, as nothing waits for it.
    if (!captured.response) return {"no response"};
    const Response &response = *captured.response;
    EXPECT_EQ(response.id(), operation.query().id());
    EXPECT_EQ(response.rcode(), 0);
    for (size_t i = 0; i < response.records(ns_s_an); ++i)
    {
        Answer answer(response, i);
        // A PTR record holds a name; the other types asked for here yield an address.
        if (answer.type() == TYPE_PTR)
            result.push_back(PTR(answer).hostname());
        else
            result.push_back(std::string(Printable(extract(answer))));
    }
    return result;
}

} // namespace

TEST(Hosts, ForwardAndReverseAnswers)
{
    TempFile file("# the table\n"
                  "192.0.2.10\tmail.example.org mail mx   # a comment, no name\n"
                  "192.0.2.13 commented.example#trailing\n"
                  "2001:db8::10 mail.example.org\n"
                  "192.0.2.11 mail.example.org\n"
                  "not-an-address skipped.example\n"
                  "  192.0.2.12 indented.example\n"
                  "192.0.2.10 second.example\n");
    Hosts hosts(file.path());
    using V = std::vector<std::string>;
    // Addresses from several lines are collected in file order, and the type selects the family:
    // the IPv6 line between the two is left out.
    EXPECT_EQ(answers(hosts, "MAIL.example.org", TYPE_A), (V{"192.0.2.10", "192.0.2.11"}));
    EXPECT_EQ(answers(hosts, "mail.example.org", TYPE_AAAA), (V{"2001:db8::10"}));
    EXPECT_EQ(answers(hosts, "mx", TYPE_A), (V{"192.0.2.10"}));
    // A known name without records of the type still gets a response, with no answers in it; so
    // does an unknown name.
    EXPECT_EQ(answers(hosts, "mail", TYPE_MX), V{});
    EXPECT_EQ(answers(hosts, "skipped.example", TYPE_A), V{});
    EXPECT_EQ(answers(hosts, "indented.example", TYPE_A), (V{"192.0.2.12"}));
    for (const char *word : {"#", "comment,", "no", "name", "commented.example#trailing", "trailing"})
        EXPECT_EQ(hosts.lookup(word), nullptr) << word;
    EXPECT_EQ(answers(hosts, "commented.example", TYPE_A), (V{"192.0.2.13"}));
    EXPECT_EQ(answers(hosts, Reverse(Ip("192.0.2.10")), TYPE_PTR), (V{"mail.example.org"})) << "first in file order";
    EXPECT_EQ(answers(hosts, Reverse(Ip("2001:db8::10")), TYPE_PTR), (V{"mail.example.org"}));
    EXPECT_EQ(answers(hosts, Reverse(Ip("192.0.2.99")), TYPE_PTR), V{});
    EXPECT_EQ(answers(hosts, "not.a.reverse.name", TYPE_PTR), V{});

    // The second argument selects the IP version, and 0 takes the first address of either. This
    // check is fatal because the next line dereferences the same result.
    ASSERT_NE(hosts.lookup("Mail.Example.Org", 6), nullptr);
    EXPECT_EQ(*hosts.lookup("mail.example.org", 6), Ip("2001:db8::10"));
    EXPECT_EQ(*hosts.lookup("mail.example.org", 0), Ip("192.0.2.10"));
    // This alias stands on an IPv4 line only, so asking for version 6 gives null.
    EXPECT_EQ(hosts.lookup("mx", 6), nullptr);
    EXPECT_STREQ(hosts.lookup(Ip("192.0.2.10")), "mail.example.org");

    Hosts copy(hosts); // shares the stored names
    EXPECT_STREQ(copy.lookup(Ip("2001:db8::10")), "mail.example.org");
    // load() reports a file it cannot open by returning false, while the constructor throws.
    EXPECT_FALSE(Hosts().load("/nonexistent/hosts"));
    EXPECT_THROW(Hosts("/nonexistent/hosts"), std::runtime_error);
}
