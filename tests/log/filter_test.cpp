// The console's filter over attempts read back and live ones, with pools from a settings database.
#include "helpers.h"
#include "messages.h"

#include "database/snapshot.h"
#include "database/tables.h"
#include "foundation/toolbox/datetime.h"
#include "httpd/variables.h"
#include "local/pools.h"
#include "log/attemptjson.h"
#include "log/attemptqrv.h"
#include "log/filter.h"
#include "sql/connection.h"
#include "sql/statement.h"

#include <cstring>

namespace
{

// One attempt as the table gives it; a live one also has a message and may name its pool.
struct Shape
{
    const char *from = "192.0.2.1";
    const char *to = "2001:db8::25";
    const char *state = "rcpt";
    const char *result = "timeout";
    const char *recipient = "a@example.com";
    const char *description = "Connection TIMEOUT after 30 s";
    const char *tags = R"(["news","daily"])";
    const char *time = "2024-05-01 10:00:00";
    bool live = false;
    const char *pool = nullptr;
};

// Now plus a minute, in the database form.
std::string soon()
{
    Norvander::Toolbox::DateTime later(static_cast<double>(::time(nullptr)) + 60);
    return later.sql(false);
}

class FilterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Database::Tables(config->database()).create();
        Norvander::Sql::Connection db(config->database().dsn());
        for (const char *row :
             {"insert into pools (id, name) values (1, 'mail')", "insert into pools (id, name) values (2, 'empty')",
              "insert into pool_ips (id, pool_id, localip) values (1, 1, '192.0.2.1')",
              "insert into pool_ips (id, pool_id, localip) values (2, 1, '2001:db8::1')"})
            ASSERT_TRUE(Norvander::Sql::Statement(&db, row).execute()) << row;
        Database::Records records;
        records.pools.store(std::make_shared<const Local::Pools>(db));
        snapshot = std::make_shared<const Database::Snapshot>(records);
    }

    bool match(const char *query, const Shape &shape)
    {
        const Norvander::Httpd::Variables variables(query, std::strlen(query));
        const Log::Filter filter(variables, snapshot);
        if (!shape.live)
        {
            Ferrolyn::Record record(1000);
            const std::string tags = shape.tags != nullptr ? shape.tags : "null";
            record.add(shape.time).add(shape.state).add(shape.result).add(int64_t(1)).add("").add(shape.recipient);
            record.add(shape.from).add(shape.to).add(tags).add(int64_t(-1)).add(nullptr).add(shape.description);
            return filter.match(Log::AttemptQrv(record));
        }
        auto result = Norvander::JSON::Value(fjson_type_object);
        const std::pair<const char *, const char *> members[] = {
            {"time", shape.time}, {"state", shape.state}, {"result", shape.result},          {"from", shape.from},
            {"to", shape.to},     {"pool", shape.pool},   {"description", shape.description}};
        for (const auto &[name, text] : members)
            if (text != nullptr) result.set(name, Norvander::JSON::Value(text));
        auto record = Norvander::JSON::Value(fjson_type_object);
        if (shape.recipient != nullptr) record.set("recipient", Norvander::JSON::Value(shape.recipient));
        if (shape.tags != nullptr) record.set("tags", Norvander::JSON::parse(shape.tags));
        const auto message = messages(record.str());
        return filter.match(Log::AttemptJson(*message, 1, result));
    }

    ConfigTest::Build build;
    std::unique_ptr<Config::File> config =
        build({"--server-id=7", "--database=sqlite://" + build.dir().path("settings.sqlite")});
    LogTest::Messages messages{*config};
    std::shared_ptr<const Database::Snapshot> snapshot;
};

TEST_F(FilterTest, Table)
{
    const std::string later = soon();
    const struct
    {
        const char *query;
        Shape attempt;
        bool match;
        const char *what;
    } cases[] = {
        {"", {}, true, "no variables: everything"},
        {"",
         {.from = nullptr,
          .to = nullptr,
          .state = nullptr,
          .result = nullptr,
          .recipient = nullptr,
          .description = nullptr,
          .tags = nullptr},
         true,
         "no variables, nothing known of the attempt"},
        {"", {.live = true}, true, "no variables, live"},

        {"results=timeout,error", {}, true, "a listed result"},
        {"results=timeout,error", {.result = "accepted"}, false, "an unlisted result"},
        {"results=timeout,error", {.result = "Timeout"}, false, "results are compared exactly"},
        {"results=timeout,error", {.result = nullptr, .live = true}, false, "no result"},
        {"results=timeout,,error", {.result = ""}, true, "an empty piece between commas"},
        {"results=,timeout", {.result = ""}, true, "an empty leading piece"},
        {"results=timeout,", {.result = ""}, false, "a final comma adds nothing"},
        {"results=timeout+,error", {}, false, "pieces are not trimmed"},
        {"states=rcpt,data", {.live = true}, true, "a listed state"},
        {"states=data", {}, false, "an unlisted state"},

        {"text=++timeout", {.description = "Connection TIMEOUT"}, true, "blanks before the one word, case-blind"},
        {"text=foo+bar", {.description = "foo bar"}, true, "two words"},
        {"text=foo+bar", {.description = "a foo, then bar"}, true, "two words apart"},
        {"text=foo+bar", {.description = "foobar"}, false, "the second must start after the first"},
        {"text=foo+bar", {.description = "bar foo"}, false, "words in order"},
        {"text=foo+foo", {.description = "foo foo"}, true, "a repeated word twice"},
        {"text=foo+foo", {.description = "foofoo"}, false, "a repeated word that touches"},
        {"text=foo%09bar", {.description = "foo bar"}, false, "a tab is no separator"},
        {"text=timeout+again", {.description = "Connection timeout"}, false, "a word at the very end, another after"},
        {"text=timeout", {.description = nullptr, .live = true}, false, "no description"},

        {"domain=EXAMPLE.com", {}, true, "domains differ in case"},
        {"domain=example.org", {.live = true}, false, "another domain"},
        {"domain=example.com", {.recipient = "nobody", .live = true}, false, "a recipient without a domain"},
        {"domain=b%C3%BCcher.example", {.recipient = "a@xn--bcher-kva.example"}, true, "UTF-8 against punycode stored"},
        {"domain=xn--bcher-kva.example", {.recipient = "a@bücher.example"}, false, "punycode against UTF-8"},
        {"domain=xn--bcher-kva.example",
         {.recipient = "a@bücher.example", .live = true},
         false,
         "punycode against UTF-8, live"},

        {"tags=%255B%2522news%2522%255D", {}, true, "a tag encoded twice"},
        {"tags=%255B%2522news%2522%255D", {.live = true}, true, "a tag encoded twice, live"},
        {"tags=%255B%2522other%2522,%2522daily%2522%255D", {}, true, "the second tag is there"},
        {"tags=%255B%2522other%2522%255D", {}, false, "no such tag"},
        {"tags=%255B%2522news%2522%255D", {.tags = nullptr}, false, "an attempt without tags"},
        {"tags=%255B%2522news%2522%255D", {.tags = R"({"news":1})", .live = true}, true, "tags as an object"},
        {"tags=%5B%22news%22%5D", {}, true, "a tag encoded once only"},
        {"tags=%255B%2522n%25x%2522%255D", {.tags = R"(["n%x"])"}, true, "a % without two hex digits stays"},
        {"tags=%255B%2522n%252", {.tags = R"(["other"])"}, true, "a cut-off escape: no JSON, no test"},
        {"tags=not+json", {.tags = R"(["other"])"}, true, "no JSON: no test"},
        {"tags=%257B%2522news%2522:1%257D", {.tags = R"(["other"])"}, true, "an object: no test"},
        {"tags=%255B%255D", {.tags = R"(["other"])"}, true, "an empty array: no test"},
        {"tags=%255B%2522news%2522%255D&begin=2024-05-01+10:00:01", {}, false, "a tag, but before begin"},

        {"begin=2024-05-01+10:00:00", {}, true, "begin is included"},
        {"begin=Wed,+01+May+2024+10:00:01+GMT", {}, false, "before a begin in the GMT form"},
        {"until=2024-05-01+10:00:00", {}, true, "until is included"},
        {"until=2024-05-01+09:59:59.5", {.time = "2024-05-01 09:59:59.75", .live = true}, false, "fractions count"},
        {"begin=", {}, false, "begin present but empty: now"},
        {"begin=", {.time = later.c_str()}, true, "begin present but empty, a later attempt"},
        {"begin=garbage", {.time = later.c_str(), .live = true}, true, "an unreadable begin: now"},
        {"until=", {}, true, "until present but empty: now"},
        {"until=", {.time = later.c_str()}, false, "until now, a later attempt"},

        {"localip=192.0.2.1", {}, true, "the local address"},
        {"localip=192.0.2.2", {.live = true}, false, "another local address"},
        {"localip=192.0.2.1", {.from = nullptr}, false, "no local address"},
        {"remoteip=2001:db8::25", {}, true, "the remote address"},
        {"remoteip=2001:db8:0::25", {}, false, "the remote address in another notation"},
        {"remoteip=2001:db8::25", {.to = nullptr, .live = true}, false, "no remote address"},

        {"pool=mail", {}, true, "a record from one of the pool's addresses"},
        {"pool=mail", {.from = "2001:db8:0:0::1"}, true, "the pool's address in another notation"},
        {"pool=mail", {.from = "192.0.2.9"}, false, "an address of no pool"},
        {"pool=Mail", {}, false, "pool names are case-sensitive"},
        {"pool=empty", {}, false, "a pool without addresses"},
        {"pool=none", {}, false, "a record and a pool that does not exist"},
        {"pool=mail", {.from = "mail.example"}, false, "a local address that is no number"},
        {"pool=mail", {.from = nullptr}, false, "no local address"},
        {"pool=none", {.live = true, .pool = "none"}, true, "a live attempt of a pool by its name"},
        {"pool=mail", {.live = true, .pool = "other"}, false, "a live attempt names another pool"},
        {"pool=mail", {.live = true}, true, "a live attempt without a pool, through the addresses"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(match(c.query, c.attempt), c.match) << c.what << ": " << c.query;
}

TEST(FilterText, Words)
{
    EXPECT_EQ(Log::FilterText("  a b\tc  d ").words(), (std::vector<std::string>{"a", "b\tc", "d"}));
    EXPECT_TRUE(Log::FilterText("").empty());
    EXPECT_TRUE(Log::FilterText("   ").empty());
    EXPECT_FALSE(Log::FilterText("x").match(nullptr));
    EXPECT_TRUE(Log::FilterText("").match(""));
}

} // namespace
