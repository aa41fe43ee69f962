// The attempt log: its record and line, the two views of an attempt, and the writer.
#include "helpers.h"
#include "messages.h"

#include "foundation/toolbox/datetime.h"
#include "log/attemptjson.h"
#include "log/attemptqrv.h"
#include "log/attempts.h"
#include "tessarin/data.h"
#include "tessarin/template.h"

#include <filesystem>

namespace
{

using LogTest::describe;
using LogTest::lines;
using LogTest::records;

Norvander::JSON::Value json(const std::string &text)
{
    return Norvander::JSON::parse(text.c_str());
}

// The message and result that most tests start from. The cases state only how they differ from
// these two.
const char *fullMessage = R"({"envelope":"a@example.org","recipient":"b@example.net","tags":["news","x"]})";
const char *fullResult = R"({"time":"2024-05-01 10:00:00.250","state":"data","result":"accepted","attempt":2,)"
                         R"("from":"10.0.0.1","to":"192.0.2.25","code":250,"status":"2.0.0",)"
                         R"("description":"OK queued","messages":1,"size":1234})";

// The result above with members replaced ("name":value pairs) or removed (a name alone).
std::string result(std::initializer_list<std::pair<const char *, const char *>> changes)
{
    // Parsed anew at each call, so the changes of one case do not reach the next.
    auto value = json(fullResult);
    // A null pointer removes the member, while the text "null" sets it to a JSON null. The texts
    // are JSON themselves, so a string needs its own quotes: "550" in quotes is a string, without
    // them a number.
    for (const auto &[name, text] : changes)
        if (text == nullptr)
            value.remove(name);
        else
            value.set(name, json(text));
    return value.str();
}

// Checks an attempt in both of its forms: the binary record and the text line made with the
// configured format. The members depend on each other in order of declaration: setup comes first,
// because messages, config and format are built from its configuration.
class AttemptLog : public ::testing::Test
{
protected:
    // Fills the template data from the record and renders it with the format's own encoding.
    std::string line(const Log::AttemptRecord &record) const
    {
        Tessarin::Data data;
        record.write(data);
        return format.process(data, format.encoding());
    }

    LogTest::Setup setup;
    LogTest::Messages messages{*setup.config};
    // Refers into the configuration owned by setup and is valid only as long as setup lives.
    const Config::Log &config = setup.config->rabbit().log();
    Tessarin::Template format{config.format()};
};

TEST_F(AttemptLog, ScalarsAndDefaultLine)
{
    // The 14 scalars in the order of the record; the indexes in the cases count from here, so 3 is
    // the attempt, 9 the code, 12 the messages and 13 the size. A leading # marks a number. The
    // last two do not appear in the default line.
    const std::vector<std::string> full = {"2024-05-01 10:00:00.250",
                                           "data",
                                           "accepted",
                                           "#2",
                                           "a@example.org",
                                           "b@example.net",
                                           "10.0.0.1",
                                           "192.0.2.25",
                                           R"([ "news", "x" ])",
                                           "#250",
                                           "2.0.0",
                                           "OK queued",
                                           "#1",
                                           "#1234"};
    // The two forms treat gaps differently. A missing code is -1 in the record and a dash in the
    // line. A missing size is -1, but a null size is 0. A time in the GMT form stays as it is in
    // the record and is reformatted in the line.
    const struct
    {
        const char *what;
        std::string message;
        std::string result;
        std::vector<std::pair<size_t, std::string>> scalars; // those that differ from the full attempt
        std::string line;
    } cases[] = {
        {"a full result",
         fullMessage,
         fullResult,
         {},
         R"([2024-05-01 10:00:00] data:accepted 2 <a@example.org> <b@example.net> [10.0.0.1] [192.0.2.25] )"
         R"([ "news", "x" ] 250 2.0.0 OK queued)"},
        {"no code, messages or size",
         fullMessage,
         result({{"code", nullptr}, {"messages", nullptr}, {"size", nullptr}}),
         {{9, "#-1"}, {12, "#-1"}, {13, "#-1"}},
         R"([2024-05-01 10:00:00] data:accepted 2 <a@example.org> <b@example.net> [10.0.0.1] [192.0.2.25] )"
         R"([ "news", "x" ] - 2.0.0 OK queued)"},
        {"a code as a string, a null size",
         fullMessage,
         result({{"code", R"("550")"}, {"size", "null"}}),
         {{9, "#550"}, {13, "#0"}},
         R"([2024-05-01 10:00:00] data:accepted 2 <a@example.org> <b@example.net> [10.0.0.1] [192.0.2.25] )"
         R"([ "news", "x" ] 550 2.0.0 OK queued)"},
        {"no attempt",
         fullMessage,
         result({{"attempt", nullptr}}),
         {{3, "#0"}},
         R"([2024-05-01 10:00:00] data:accepted 0 <a@example.org> <b@example.net> [10.0.0.1] [192.0.2.25] )"
         R"([ "news", "x" ] 250 2.0.0 OK queued)"},
        {"no envelope",
         R"({"recipient":"b@example.net","tags":["news","x"]})",
         fullResult,
         {{4, ""}},
         R"([2024-05-01 10:00:00] data:accepted 2 <> <b@example.net> [10.0.0.1] [192.0.2.25] )"
         R"([ "news", "x" ] 250 2.0.0 OK queued)"},
        {"no tags",
         R"({"envelope":"a@example.org","recipient":"b@example.net"})",
         fullResult,
         {{8, "null"}},
         R"([2024-05-01 10:00:00] data:accepted 2 <a@example.org> <b@example.net> [10.0.0.1] [192.0.2.25] )"
         R"(- 250 2.0.0 OK queued)"},
        {"no tag at all",
         R"({"envelope":"a@example.org","recipient":"b@example.net","tags":[]})",
         fullResult,
         {{8, "[ ]"}},
         R"([2024-05-01 10:00:00] data:accepted 2 <a@example.org> <b@example.net> [10.0.0.1] [192.0.2.25] )"
         R"([ ] 250 2.0.0 OK queued)"},
        {"a tag with a NUL, kept whole in both",
         R"({"envelope":"a@example.org","recipient":"b@example.net","tags":["a\u0000b\r\n[x]","x"]})",
         fullResult,
         {{8, R"([ "a\u0000b\r\n[x]", "x" ])"}},
         R"([2024-05-01 10:00:00] data:accepted 2 <a@example.org> <b@example.net> [10.0.0.1] [192.0.2.25] )"
         R"([ "a\u0000b\r\n[x]", "x" ] 250 2.0.0 OK queued)"},
        {"from without to",
         fullMessage,
         result({{"to", nullptr}}),
         {{7, "<null>"}},
         R"([2024-05-01 10:00:00] data:accepted 2 <a@example.org> <b@example.net> [10.0.0.1] [-] )"
         R"([ "news", "x" ] 250 2.0.0 OK queued)"},
        {"a time in the GMT form",
         fullMessage,
         result({{"time", R"("Wed, 01 May 2024 10:00:00 GMT")"}}),
         {{0, "Wed, 01 May 2024 10:00:00 GMT"}},
         R"([2024-05-01 10:00:00] data:accepted 2 <a@example.org> <b@example.net> [10.0.0.1] [192.0.2.25] )"
         R"([ "news", "x" ] 250 2.0.0 OK queued)"},
        {"an international recipient, a description that is no string",
         R"({"envelope":"a@example.org","recipient":"b@bücher.example","tags":["news","x"]})",
         result({{"description", R"({"text":"OK"})"}}),
         {{5, "b@bücher.example"}, {11, R"({ "text": "OK" })"}},
         R"([2024-05-01 10:00:00] data:accepted 2 <a@example.org> <b@bücher.example> [10.0.0.1] [192.0.2.25] )"
         R"([ "news", "x" ] 250 2.0.0 { "text": "OK" })"},
    };
    for (const auto &c : cases)
    {
        // Both forms come from the same record object, so a case fails if either one departs from
        // the shared input.
        const Log::AttemptRecord record(messages(c.message), json(c.result));
        const Ferrolyn::Record built = record.record();
        EXPECT_EQ(built.identifier(), 1000u) << c.what;
        // A copy for each case, so that replaced scalars do not carry over.
        auto expected = full;
        for (const auto &[index, text] : c.scalars)
            expected[index] = text;
        EXPECT_EQ(describe(built), expected) << c.what;
        EXPECT_EQ(line(record), c.line) << c.what;
    }
}

TEST_F(AttemptLog, MembersInAFormatOfItsOwn)
{
    // The format names members that are absent, nested, hyphenated or asked of a plain string, one
    // between each pair of bars. It needs a setup of its own, since the fixture's format is the
    // default one.
    LogTest::Setup own({"--send-log-format={$result.local_ip}|{$result.nothing}|{$result.code}|{$result.size}|"
                        "{$result.state.x}|{$email.tags}|{$email.x_y}|{$attempt}|{if $result.to}to{/if}"});
    const Tessarin::Template template_(own.config->rabbit().log().format());
    // A hyphen cannot be told from a minus in a template name, so the member x-y is reached as
    // x_y, and local-ip below as local_ip.
    const auto message = messages(R"({"recipient":"b@example.net","tags":["a"],"x-y":{"z":1}})");
    // The attempt is a string here and must print like the number. Removing "to" makes the
    // condition at the end of the format false.
    auto value = json(result({{"to", nullptr}, {"attempt", R"("3")"}}));
    value.set("local-ip", json(R"("198.51.100.4")"));
    const Log::AttemptRecord record(message, value);
    Tessarin::Data data;
    record.write(data);
    // Nine fields. The unknown member and the member asked of the string state both print a dash,
    // and the last field is empty because its condition is false.
    EXPECT_EQ(template_.process(data, template_.encoding()), R"(198.51.100.4|-|250|1234|-|[ "a" ]|{ "z": 1 }|3|)");
}

TEST_F(AttemptLog, UnreadableTimesAreNow)
{
    // An empty text, a word, a form with a trailing Z, a bare number and, with the null pointer,
    // no time at all.
    for (const char *time : std::initializer_list<const char *>{R"("")", R"("yesterday")", R"("2024-05-01 10:00:00Z")",
                                                                "1714557600", nullptr})
    {
        const Log::AttemptRecord record(messages(fullMessage), json(result({{"time", time}})));
        // The clock is read on both sides of the rendering. The line shows whole seconds, and so
        // does ::time, so the bounds may be equal to the shown time.
        const double before = static_cast<double>(::time(nullptr));
        const std::string text = line(record);
        const double after = static_cast<double>(::time(nullptr));
        // Guards the substr below: two brackets and the 19 characters of a time such as 2024-05-01
        // 10:00:00 make 21.
        ASSERT_GE(text.size(), 21u);
        const double shown = Norvander::Toolbox::DateTime(text.substr(1, 19).c_str()).time();
        EXPECT_GE(shown, before) << (time ? time : "no time");
        EXPECT_LE(shown, after) << (time ? time : "no time");
    }
}

TEST_F(AttemptLog, WritesWhatEachMessageGainedSinceConsumption)
{
    // One result from an earlier consumption, then two new ones; a second message gains nothing.
    auto first = messages(R"({"envelope":"a@example.org","recipient":"b@example.net","tags":["t"],)"
                          R"("results":[{"time":"2024-05-01 09:00:00","state":"connect","result":"timeout"}]})");
    auto second = messages(R"({"recipient":"c@example.net"})");
    // Comes without an attempt number, so the number in its record must have been stamped on by
    // the writer.
    first->results.add(json(result({{"state", R"("connect")"}, {"result", R"("error")"}, {"attempt", nullptr}})));
    first->results.add(json(fullResult));
    std::vector<Ferrolyn::Record> expected;
    {
        // The inner scope destroys the writer before the files are read.
        Log::Attempts attempts(setup.files, config);
        attempts.append(first);
        attempts.append(second);
        const auto &array = first->results.array();
        // Index 0 is the timeout from the earlier consumption, which must not be logged again; 1
        // and 2 are the new results.
        for (int i = 1; i < 3; ++i)
            expected.push_back(Log::AttemptRecord(first, array.get(i)).record());
    }
    const auto read = records(config.binary());
    // The first message holds three results but gained two, and the second message gained none.
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0], expected[0]);
    EXPECT_EQ(read[1], expected[1]);
    EXPECT_EQ(describe(read[0])[1], "connect") << "oldest first";
    EXPECT_EQ(read[0].scalar(3).int64(), first->results.attempt()) << "stamped with the attempt number";
    const auto written = lines(config.text());
    ASSERT_EQ(written.size(), 2u);
    // The attempt number is taken from the message's results rather than from the 2 written in
    // fullResult.
    EXPECT_EQ(written[1],
              R"([2024-05-01 10:00:00] data:accepted )" + std::to_string(first->results.attempt()) +
                  R"( <a@example.org> <b@example.net> [10.0.0.1] [192.0.2.25] [ "t" ] 250 2.0.0 OK queued)");
}

TEST_F(AttemptLog, OnlyTheFilesConfigured)
{
    const std::string text = setup.path("only.log");
    const std::string binary = setup.path("never.bin");
    {
        // The last argument is the name of the record file; left empty, it turns that file off and
        // leaves the text log working.
        Log::Attempts attempts(setup.files, nullptr, text.c_str(), config.format(), "");
        attempts.append(messages(fullMessage), json(fullResult));
        // With both names empty the writer is not configured, and an append writes nothing.
        Log::Attempts neither(setup.files, nullptr, "", config.format(), "");
        EXPECT_FALSE(neither.configured());
        neither.append(messages(fullMessage), json(fullResult));
    }
    EXPECT_EQ(lines(text).size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(binary));
    // Looks through the whole directory, as a record file could have been made under another name
    // than the one checked above.
    for (const auto &entry : std::filesystem::directory_iterator(std::filesystem::path(text).parent_path()))
        EXPECT_NE(entry.path().extension(), ".bin") << entry.path() << ": no record file was asked for";
}

// A record of the attempt file made by hand: the given scalars, texts or null.
Ferrolyn::Record record(const std::vector<const char *> &scalars)
{
    // Uses the same identifier, 1000, that the records of AttemptRecord carry.
    Ferrolyn::Record result(1000);
    for (const char *scalar : scalars)
        result.add(scalar);
    return result;
}

TEST(AttemptQrv, RecordsReadBack)
{
    // Twelve scalars in the order in which AttemptRecord writes them: time, state, result,
    // attempt, envelope, recipient, from, to, tags, code, status and description. The attempt and
    // the code are null.
    const auto full = record({"2024-05-01 10:00:00.5", "rcpt", "error", nullptr, "a@x.example", "b@example.net",
                              "192.0.2.1", "192.0.2.25", R"([ "news", "daily" ])", nullptr, "5.1.1", "no such user"});
    const Log::AttemptQrv view(full);
    EXPECT_STREQ(view.state(), "rcpt");
    EXPECT_STREQ(view.result(), "error");
    EXPECT_STREQ(view.from(), "192.0.2.1");
    EXPECT_STREQ(view.to(), "192.0.2.25");
    EXPECT_STREQ(view.message(), "no such user");
    // The record has no scalar for the pool, so this view has none to give.
    EXPECT_EQ(view.pool(), nullptr);
    EXPECT_STREQ(view.domain(), "example.net");
    EXPECT_TRUE(view.tags().equals(json(R"(["news","daily"])")));
    // The time is taken as UTC and its fraction is kept: half a second past 1714557600.
    EXPECT_DOUBLE_EQ(view.time(), 1714557600.5);

    // Ends after the recipient, so the accessors for later scalars must answer null instead of
    // reading past the end.
    const auto shortRecord = record({"2024-05-01 10:00:00", "rcpt", "error", nullptr, "", "b@EXAMPLE.net"});
    const Log::AttemptQrv six(shortRecord);
    EXPECT_EQ(six.from(), nullptr);
    EXPECT_EQ(six.to(), nullptr);
    EXPECT_EQ(six.message(), nullptr);
    EXPECT_EQ(six.tags().type(), fjson_type_null);
    EXPECT_STREQ(six.domain(), "EXAMPLE.net");

    // A domain comes out in its Unicode form and without anything after a space, and a recipient
    // without an at sign has none. Tags may be any JSON value, such as 7; empty or unparsable text
    // gives a null value.
    const struct
    {
        const char *recipient;
        const char *tags;
        const char *domain;   // null: none
        const char *tagsJson; // null: a null value
    } cases[] = {
        {"b@xn--bcher-kva.example", "null", "bücher.example", nullptr},
        {"nobody", "[]", nullptr, "[]"},
        {"b@example.net trailing", "7", nullptr, "7"},
        {nullptr, "not json", nullptr, nullptr},
        {"b@bücher.example", "", "bücher.example", nullptr},
    };
    for (const auto &c : cases)
    {
        const auto made =
            record({"2024-05-01 10:00:00", "rcpt", "error", nullptr, "", c.recipient, nullptr, nullptr, c.tags});
        const Log::AttemptQrv qrv(made);
        // Asked twice, since a repeated call must give the same answer as the first, also when
        // there is no domain.
        for (int call = 0; call < 2; ++call)
        {
            if (c.domain == nullptr)
                EXPECT_EQ(qrv.domain(), nullptr) << (c.recipient ? c.recipient : "null") << " call " << call;
            else
                EXPECT_STREQ(qrv.domain(), c.domain) << c.recipient << " call " << call;
        }
        const auto tags = qrv.tags();
        if (c.tagsJson == nullptr)
            EXPECT_EQ(tags.type(), fjson_type_null) << c.tags;
        else
            EXPECT_TRUE(tags.equals(json(c.tagsJson))) << c.tags;
    }

    // No usable time: now.
    for (const auto &timeless : {record({}), Ferrolyn::Record(1000).add(int64_t(5)), record({"someday"})})
    {
        // Read before the view is made, so that a time taken at construction falls within the
        // bounds as well. The three records have no scalar, a number and a word where the time
        // should be.
        const double before = static_cast<double>(::time(nullptr));
        const Log::AttemptQrv qrv(timeless);
        EXPECT_GE(qrv.time(), before);
        EXPECT_LE(qrv.time(), static_cast<double>(::time(nullptr)));
        EXPECT_EQ(qrv.state(), nullptr);
        EXPECT_EQ(qrv.domain(), nullptr);
    }
}

TEST_F(AttemptLog, RecordWrittenReadsBackAsTheSameAttempt)
{
    {
        Log::Attempts attempts(setup.files, config);
        // This overload takes the result directly, without adding it to the message's results
        // first.
        attempts.append(messages(fullMessage), json(fullResult));
    }
    const auto read = records(config.binary());
    ASSERT_EQ(read.size(), 1u);
    // Compares with a record built straight from the same input, so writing and reading must lose
    // nothing.
    EXPECT_EQ(read[0], Log::AttemptRecord(messages(fullMessage), json(fullResult)).record());
    const Log::AttemptQrv view(read[0]);
    EXPECT_STREQ(view.domain(), "example.net");
    EXPECT_TRUE(view.tags().equals(json(R"(["news","x"])")));
    // The .250 of the result survives the way through the file.
    EXPECT_DOUBLE_EQ(view.time(), 1714557600.25);
}

// Lists the members in the order of the object, so the comparisons below also fix where a member
// is placed.
std::vector<std::string> names(const Norvander::JSON::Value &object)
{
    std::vector<std::string> result;
    object.members([&](const char *name, const Norvander::JSON::Value &) { result.emplace_back(name); });
    return result;
}

TEST_F(AttemptLog, LiveAttempts)
{
    const auto message = messages(fullMessage);
    // Gets two members beyond the usual: pool, which the view passes on, and extra, which it
    // leaves out.
    auto withPool = json(fullResult);
    withPool.set("pool", json(R"("mail")"));
    withPool.set("extra", json("1"));
    const Log::AttemptJson live(*message, 5, withPool);
    // The member size appears as bytes in the same place. The pool follows, then the three members
    // of the message and the domain derived from the recipient.
    EXPECT_EQ(names(live.json()), (std::vector<std::string>{"time", "state", "result", "attempt", "from", "to", "code",
                                                            "status", "description", "messages", "bytes", "pool",
                                                            "envelope", "recipient", "tags", "domain"}));
    // The constructor's 5 replaces the 2 from the result without moving the member.
    EXPECT_EQ(live.json()["attempt"].numeric(), 5) << "replaced in its place";
    EXPECT_EQ(live.json()["bytes"].numeric(), 1234);
    EXPECT_STREQ(live.message(), "OK queued");
    EXPECT_STREQ(live.pool(), "mail");
    EXPECT_STREQ(live.domain(), "example.net");
    EXPECT_STREQ(live.from(), "10.0.0.1");
    EXPECT_TRUE(live.tags().equals(json(R"(["news","x"])")));
    EXPECT_DOUBLE_EQ(live.time(), 1714557600.25);
    // Compares the addresses of the underlying JSON objects, so equal values in two separate
    // objects would not pass.
    EXPECT_EQ(live.json()["bytes"].object(), withPool["size"].object()) << "shared, not copied";

    // A bad recipient, no tags, no attempt in the result, a result of few members.
    const auto bad = messages(R"({"recipient":"nobody"})");
    // Without an attempt in the result there is no place to keep, so the number is added at the
    // end. The absent tags are still listed, as a null, but a recipient without a domain gets no
    // domain member.
    const Log::AttemptJson sparse(*bad, 1, json(R"({"state":"rcpt","description":{"x":1}})"));
    EXPECT_EQ(names(sparse.json()),
              (std::vector<std::string>{"state", "description", "envelope", "recipient", "tags", "attempt"}));
    EXPECT_EQ(sparse.domain(), nullptr);
    EXPECT_EQ(sparse.tags().type(), fjson_type_null);
    EXPECT_EQ(sparse.pool(), nullptr);
    EXPECT_EQ(sparse.result(), nullptr);
    // A description that is not a string is given as its JSON text.
    EXPECT_STREQ(sparse.message(), R"({ "x": 1 })");
    const auto international = messages(R"({"recipient":"b@xn--bcher-kva.example"})");
    // The punycode domain is shown in Unicode, as in the view of a stored record, and an empty
    // result is enough for it.
    EXPECT_STREQ(Log::AttemptJson(*international, 1, json("{}")).domain(), "bücher.example");
}

} // namespace
