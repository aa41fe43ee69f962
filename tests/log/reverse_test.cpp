// Reading attempt record files backwards, split by split, into the JSON objects that downloads send.
#include "helpers.h"
#include "messages.h"
#include "records.h"

#include "httpd/variables.h"
#include "log/filter.h"
#include "log/reverseinput.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace
{

using LogTest::attempt;
using LogTest::SplitFile;

// Parses a query string such as "results=accepted" into the filter that decides which records a
// reader hands out.
Log::Filter filter(const char *query)
{
    return Log::Filter(Norvander::Httpd::Variables(query, strlen(query)), nullptr);
}

/// Everything the reader hands out, in its order: the descriptions, or the whole texts.
std::vector<std::string> drain(Log::ReverseInput &reader, bool whole = false)
{
    std::vector<std::string> out;
    while (!reader.empty())
    {
        const auto &json = reader.current();
        // The text is copied out here, because json refers to the reader's current object and
        // previous() moves the reader on.
        out.push_back(whole ? json.str() : json["description"].str());
        // previous() steps back inside the loaded split. When it has no more, nextsplit() loads an
        // older one, positioned at its last match; when that fails too, the file is used up.
        if (reader.previous()) continue;
        if (!reader.nextsplit()) break;
    }
    return out;
}

class ReverseInput : public ::testing::Test
{
protected:
    std::string path(const std::string &name) const { return setup.path(name); }

    LogTest::Setup setup;
    const Log::Filter accepted = filter("results=accepted");
};

TEST_F(ReverseInput, NewestSplitFirstAndInsideASplitFromItsEnd)
{
    SplitFile file(path("three.bin"));
    file << "a1"
         << "a2";
    file.split();
    // The second split in a row leaves an empty one in the middle, which the reader has to pass
    // over on its way from b1 to a2.
    file.split();
    file << "b1"
         << "b2"
         << "b3";
    file.close();
    ASSERT_EQ(LogTest::layout(path("three.bin")),
              (std::vector<std::vector<std::string>>{{"a1", "a2"}, {}, {"b1", "b2", "b3"}}));

    Log::ReverseInput reader(path("three.bin").c_str(), accepted);
    // split() names the split to load next, not the loaded one: with split 2 in memory it is 1.
    // The index 2 is that of b3, the last of the three records.
    EXPECT_EQ(reader.split(), 1) << "the construction loaded split 2";
    EXPECT_EQ(reader.index(), 2);
    EXPECT_EQ(drain(reader), (std::vector<std::string>{"b3", "b2", "b1", "a2", "a1"}));
    EXPECT_LT(reader.split(), 0);
    EXPECT_FALSE(reader.nextsplit()) << "nothing left";

    // No record matches this filter, so the constructor goes back through the splits in search of
    // a match and ends up empty.
    const Log::Filter nothing = filter("results=deferred");
    Log::ReverseInput none(path("three.bin").c_str(), nothing);
    EXPECT_TRUE(none.empty());
    EXPECT_LT(none.split(), 0) << "every split was read";
    EXPECT_FALSE(none.records());
}

TEST_F(ReverseInput, ARecordOfAnotherKindEndsItsSplit)
{
    SplitFile file(path("kinds.bin"));
    file << "a1"
         << "a2";
    file.split();
    file.split();
    // The third value is "accepted", as in an attempt record, so it is the identifier 2000 that
    // sets this record apart and not its result.
    Ferrolyn::Record other(2000);
    other.add("2024-05-01 10:00:00").add("data").add("accepted");
    file << "b1" << other << "b2"
         << "b3";
    file.close();
    ASSERT_EQ(LogTest::layout(path("kinds.bin")),
              (std::vector<std::vector<std::string>>{{"a1", "a2"}, {}, {"b1", "#2000", "b2", "b3"}}));

    Log::ReverseInput reader(path("kinds.bin").c_str(), accepted);
    // A split is read from its front up to the record of another kind, and what was read is then
    // handed out backwards. Hence b1 is found, b2 and b3 behind the other record are not, and the
    // older splits are unaffected.
    EXPECT_EQ(drain(reader), (std::vector<std::string>{"b1", "a2", "a1"}));
}

TEST_F(ReverseInput, MissingOrDamagedFilesYieldNothing)
{
    // A file that does not exist is no error for the constructor: it leaves an empty reader with
    // no split to go to.
    Log::ReverseInput missing(path("missing.bin").c_str(), accepted);
    EXPECT_TRUE(missing.empty());
    EXPECT_FALSE(missing.records());
    EXPECT_FALSE(missing.nextsplit());

    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the reader opens the file.
    std::ofstream(path("junk.bin")) << "not a record file at all";
    Log::ReverseInput junk(path("junk.bin").c_str(), accepted);
    EXPECT_FALSE(junk.records());

    // A file cut inside its last split: what that split holds is lost, the split before is read.
    SplitFile file(path("cut.bin"));
    file << "a1";
    file.split();
    file << "b1"
         << "b2";
    file.close();
    std::filesystem::resize_file(path("cut.bin"), std::filesystem::file_size(path("cut.bin")) - 200);
    Log::ReverseInput cut(path("cut.bin").c_str(), accepted);
    EXPECT_EQ(drain(cut), std::vector<std::string>{"a1"});
}

// The whole JSON text is compared, so the order of the members and the omission of absent ones are
// part of what is checked.
TEST_F(ReverseInput, ObjectsOfRecords)
{
    LogTest::Messages messages(*setup.config);
    const auto message =
        messages(R"({"envelope":"a@example.org","recipient":"b@xn--bcher-kva.example","tags":["news","x"]})");
    const auto result = Norvander::JSON::parse(
        R"({"time":"2024-05-01 10:00:00.250","state":"data","result":"accepted","attempt":2,"from":"10.0.0.1",)"
        R"("to":"192.0.2.25","code":250,"status":"2.0.0","description":"OK queued","messages":1,"size":1234})");

    // The scalars are positional: time, state, result, attempt, envelope, recipient, from, to,
    // tags, code, status, description, messages, bytes. A shorter list leaves out the tail, which
    // differs from null or -1 there: missing counts read as 0 and are shown, while -1 removes the
    // member.
    auto record = [](std::initializer_list<Ferrolyn::Scalar> scalars)
    {
        Ferrolyn::Record made(Log::AttemptRecord::identifier);
        for (const auto &scalar : scalars)
            made.add(scalar);
        return made;
    };
    struct Case
    {
        const char *what;
        Ferrolyn::Record record;
        const char *json;
    };
    // Values of another kind are converted where possible: the text "7" gives attempt 7, 2.9 is
    // cut to 2 messages, and "12x" gives 12 bytes. Tags appear only as a JSON array, so the object
    // and the broken text are dropped. The domain is what follows the @ of the recipient, in its
    // Unicode form, and is absent for "nobody".
    const Case cases[] = {
        {"a record of the attempt log's writer", Log::AttemptRecord(message, result).record(),
         R"({ "time": "2024-05-01 10:00:00.250", "state": "data", "result": "accepted", "attempt": 2, )"
         R"("envelope": "a@example.org", "recipient": "b@bücher.example", "from": "10.0.0.1", "to": "192.0.2.25", )"
         R"("tags": [ "news", "x" ], "code": 250, "status": "2.0.0", "description": "OK queued", "messages": 1, )"
         R"("bytes": 1234, "domain": "bücher.example" })"},
        {"-1 marks absent numbers; null texts",
         record({"t", "data", "accepted", int64_t(0), "", "nobody", Ferrolyn::Scalar(), Ferrolyn::Scalar(), "null",
                 int64_t(-1), Ferrolyn::Scalar(), Ferrolyn::Scalar(), int64_t(-1), int64_t(-1)}),
         R"({ "time": "t", "state": "data", "result": "accepted", "attempt": 0, "envelope": "", )"
         R"("recipient": "nobody" })"},
        {"nine scalars: the counts 0, no status or description",
         record({"t", "data", "accepted", int64_t(3), "a@x.example", "b@y.example", "10.0.0.1", "10.0.0.2",
                 "[ \"one\" ]"}),
         R"({ "time": "t", "state": "data", "result": "accepted", "attempt": 3, "envelope": "a@x.example", )"
         R"("recipient": "b@y.example", "from": "10.0.0.1", "to": "10.0.0.2", "tags": [ "one" ], "code": 0, )"
         R"("messages": 0, "bytes": 0, "domain": "y.example" })"},
        {"three scalars: attempt 0, texts null", record({"t", "data", "accepted"}),
         R"({ "time": "t", "state": "data", "result": "accepted", "attempt": 0, "envelope": null, )"
         R"("recipient": null, "code": 0, "messages": 0, "bytes": 0 })"},
        {"tags as an object, numbers of other kinds",
         record({"t", "data", "accepted", "7", "", "", "", "", "{ \"a\": 1 }", int32_t(-1), "", "", 2.9, "12x"}),
         R"({ "time": "t", "state": "data", "result": "accepted", "attempt": 7, "envelope": "", "recipient": "", )"
         R"("from": "", "to": "", "status": "", "description": "", "messages": 2, "bytes": 12 })"},
        {"tags not JSON, a time of another kind",
         record({int64_t(5), "data", "accepted", int64_t(1), "", "", "", "", "[ broken", int64_t(550)}),
         R"({ "time": null, "state": "data", "result": "accepted", "attempt": 1, "envelope": "", )"
         R"("recipient": "", "from": "", "to": "", "code": 550, "messages": 0, "bytes": 0 })"},
    };
    SplitFile file(path("objects.bin"));
    for (const auto &one : cases)
        file << one.record;
    file.close();

    Log::ReverseInput reader(path("objects.bin").c_str(), accepted);
    const auto found = drain(reader, true);
    ASSERT_EQ(found.size(), std::size(cases));
    // The reader starts at the last record, so case i is found at size - 1 - i: of six cases, case
    // 0 is found[5].
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(found[std::size(cases) - 1 - i], cases[i].json) << cases[i].what;
}

} // namespace
