// Suppressions and pauses of response actions, through the delivery state's saver
// into the SQLite settings file; and one set of rules used by several threads at once.
#include "responses/rules.h"

#include "database/run.h"

#include "database/saver.h"
#include "dns/ipaddress.h"
#include "foundation/event/loop.h"
#include "responses/value.h"
#include "web/form/posted.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace ResponsesTest
{
namespace
{

/// 2026-12-27 10:00:00 UTC, the failures' time.
constexpr long ten = 1798365600;

class Saving : public Rules
{
protected:
    struct Saved : Database::SaveHandler
    {
        void onSaved(const Database::UpdateFlag &) override { ++count; }
        int count = 0;
    };

    void SetUp() override
    {
        Rules::SetUp();
        // before the failures, or the flush would remove their pauses as expired
        saver = std::make_unique<Database::Saver>(&loop, config->database(), config->rabbit(), &saved,
                                                  [] { return static_cast<time_t>(ten - 3600); });
    }

    /// Writes what the saver holds and waits until it is written.
    void flush()
    {
        int before = saved.count;
        saver->flush();
        ASSERT_TRUE(saver->flushing());
        ASSERT_TRUE(DatabaseTest::runUntil(loop, [&] { return saved.count > before; }));
    }

    std::shared_ptr<Responses::Matches> rules(const char *keyword, const char *value)
    {
        clear();
        pattern({.id = 1});
        action(1, keyword, value);
        link(1, 1);
        settings = load();
        return walk(*settings, Norvander::Dns::IpAddress("192.0.2.1"), "550 no");
    }

    Norvander::Event::ThreadLoop loop;
    Saved saved;
    std::unique_ptr<Database::Saver> saver;
    std::shared_ptr<const Responses::Settings> settings;
};

TEST_F(Saving, SuppressionsReachTheTable)
{
    {
        Subject subject(R"({"recipient": "one@example.com"})");
        subject.apply(*rules("addsuppression", R"({"code": "550", "extended": null, "description": "gone"})"),
                      saver.get());
    }
    {
        Subject subject(R"({"recipient": "two@example.com"})");
        subject.inherit(*rules("addsuppression", R"({"code": 551.9, "extended": "5.1.1"})"), saver.get());
    }
    for (const char *record : {"{}", R"({"recipient": ""})", R"({"recipient": 5})"})
    {
        Subject subject(record);
        subject.apply(*rules("addsuppression", R"({"code": 550})"), saver.get());
        EXPECT_TRUE(subject.next.dropped()) << record; // still the end of the message
    }
    flush();
    EXPECT_EQ(rows("select value, code, extended, description from suppressions order by value"),
              (std::vector<std::string>{"one@example.com|550|null|gone", "two@example.com|551|5.1.1|null"}));
}

TEST_F(Saving, PausesReachTheTable)
{
    struct Case
    {
        const char *value, *failure;
    } cases[] = {
        // source false, target true: no local IP, the answer's remote IP
        {R"({"source": false, "target": true, "cluster": "yes", "expire": 3600})",
         R"({"time": "2026-12-27 10:00:00", "from": "192.0.2.1", "to": "198.51.100.7"})"},
        {R"({"source": "on", "target": "0", "cluster": "no", "expire": "60"})",
         R"({"time": "2026-12-27 10:00:00.750", "from": "192.0.2.1", "to": "198.51.100.8"})"},
        // a side it names that the answer lacks: no pause that would reach further
        {R"({"source": true, "target": true, "cluster": true, "expire": 60})",
         R"({"time": "2026-12-27 10:00:00", "to": "198.51.100.9"})"},
        {R"({"source": true, "target": false, "cluster": true, "expire": 60})",
         R"({"time": "2026-12-27 10:00:00", "from": ""})"},
    };
    for (const auto &c : cases)
    {
        auto matches = rules("pause", c.value);
        Subject answered("{}", c.failure), inheriting("{}", c.failure);
        answered.apply(*matches, saver.get());
        inheriting.inherit(*matches, saver.get()); // pauses only for the answer itself
    }
    flush();
    EXPECT_EQ(rows("select localip, target, tag, server, expire from paused order by expire"),
              (std::vector<std::string>{"192.0.2.1|||7|" + std::to_string(ten + 60),
                                        "|198.51.100.7||0|" + std::to_string(ten + 3600)}));
}

TEST_F(Saving, PostedFormsReachTheTables)
{
    auto posted = [this](const WebTest::Fields &fields)
    {
        auto variables = WebTest::form(fields);
        Responses::Value value(variables);
        return rules(value.action(), value.value().str().c_str());
    };
    const char *failure = R"({"time": "2026-12-27 10:00:00", "from": "192.0.2.1", "to": "198.51.100.7"})";
    for (const auto &[recipient, fields] : std::vector<std::pair<const char *, WebTest::Fields>>{
             {R"({"recipient": "one@example.com"})",
              {{"action", "addsuppression"}, {"code", "550"}, {"extended", "5.1.1"}, {"description", "gone"}}},
             {R"({"recipient": "two@example.com"})", {{"action", "addsuppression"}}},
             {"{}", {{"action", "pause"}, {"source", "YES"}, {"expire", "60"}}},
             {"{}", {{"action", "pause"}, {"target", "on"}, {"cluster", "1"}, {"expire", "120"}}}})
    {
        Subject subject(recipient, failure);
        subject.apply(*posted(fields), saver.get());
    }
    flush();
    EXPECT_EQ(rows("select value, code, extended, description from suppressions order by value"),
              (std::vector<std::string>{"one@example.com|550|5.1.1|gone", "two@example.com|0|null|null"}));
    EXPECT_EQ(rows("select localip, target, tag, server, expire from paused order by expire"),
              (std::vector<std::string>{"192.0.2.1|||7|" + std::to_string(ten + 60),
                                        "|198.51.100.7||0|" + std::to_string(ten + 120)}));
}

TEST_F(Saving, APauseOfNeitherSideIsRefused)
{
    action(1, "pause", R"({"source": "no", "target": null, "cluster": true, "expire": 60})");
    EXPECT_EQ(load()->action(1), nullptr);
}

TEST_F(Saving, WorkersMatchAndApplyWhileTheMainLoopRunsTheInheritingWalk)
{
    action(1, "addtag", R"({"tag": "seen"})");
    action(2, "setproperty", R"({"property": "x.y", "value": {"deep": [1, 2]}})");
    action(3, "patch", R"({"patch": [{"op": "add", "path": "/runs/-", "value": {"n": 1}}]})");
    action(4, "retry", R"({"delay": 60, "bind_source_ip": true})");
    action(5, "setresultproperty", R"({"property": "individual", "value": true})");
    action(6, "addsuppression", R"({"code": 550})");
    action(7, "pause", R"({"source": true, "target": true, "expire": 60})");
    action(8, "composite", R"({"ids": [1, 3, 4]})");
    action(9, "removeip", R"("192.0.2.0/24")");
    pattern({.id = 1, .pattern = ".*user.*", .type = "regex"});
    pattern({.id = 2, .pattern = "550*", .type = "fnmatch", .priority = "1"});
    pattern({.id = 3, .pattern = "nomatch", .final = "1"});
    for (unsigned id = 1; id <= 9; ++id)
        link(id % 2 + 1, id, static_cast<int>(id));
    auto settings = load();
    const Norvander::Dns::IpAddress local("192.0.2.1");
    auto kept = walk(*settings, local, "550 user unknown");
    ASSERT_EQ(ids(*kept), (std::vector<unsigned>{1, 2}));

    constexpr int rounds = 200;
    std::atomic<int> wrong{0};
    auto worker = [&](int n)
    {
        for (int i = 0; i < rounds; ++i)
        {
            std::string recipient = "u" + std::to_string(n) + "-" + std::to_string(i) + "@example.com";
            Subject subject(
                ("{\"recipient\": \"" + recipient + "\", \"runs\": [], \"ips\": [\"192.0.2.5\", \"10.0.0.1\"]}")
                    .c_str());
            auto matches = walk(*settings, local, "550 user unknown");
            subject.apply(*matches, saver.get());
            if (ids(*matches) != std::vector<unsigned>{1, 2} || !subject.result.individual() ||
                text(subject.message["ips"]) != R"([ "10.0.0.1" ])" ||
                Norvander::JSON::function::array_length(subject.message["runs"].object()) != 2)
                ++wrong;
        }
    };
    std::vector<std::thread> workers;
    for (int n = 0; n < 4; ++n)
        workers.emplace_back(worker, n);
    for (int i = 0; i < rounds; ++i)
    {
        Subject subject;
        kept->apply(saver.get(), subject.result, subject.next, subject.message);
        if (text(subject.message["tags"]) != R"([ "seen" ])") ++wrong;
    }
    for (auto &thread : workers)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
} // namespace ResponsesTest
