// The records a message publishes (success, failure, a delayed retry, parked) for a table of message kinds, held
// against the texts in published.golden, member by member and byte for byte: how a message holds its record while
// it waits must not show in what it publishes. KESTROM_GOLDEN=write rewrites the file from the code at hand.
#include "../result/connection.h"
#include "message.h"
#include "result/failure.h"
#include "result/success.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

using EmailTest::configuration;
using EmailTest::now;
using EmailTest::Recorder;
using Norvander::JSON::parse;
using Norvander::JSON::Value;

namespace
{

const std::string golden = std::string(KESTROM_SOURCE_DIR) + "/tests/email/published.golden";

const std::shared_ptr<Status::MtaInfo> mta;

const char *mime = "From: sender@example.org\r\nTo: someone@example.net\r\nSubject: Hello\r\n\r\nA line.\r\n";

const char *attached =
    "From: sender@example.org\r\nTo: someone@example.net\r\nSubject: Files\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\nContent-Type: text/plain\r\n\r\nSee the file.\r\n"
    "--b1\r\nContent-Type: application/pdf; name=\"a.pdf\"\r\nContent-Disposition: attachment; filename=\"a.pdf\"\r\n"
    "Content-Transfer-Encoding: "
    "base64\r\n\r\nJVBERi0xLjQKJcOkw7zDtsOfCjIgMCBvYmoKPDwvTGVuZ3RoIDMgMCBSPj4Kc3RyZWFtCg==\r\n--b1--\r\n";

/// A JSON string of the text.
std::string escaped(const char *text)
{
    Value holder(fjson_type_object);
    holder.set("s", Value(text));
    std::string json = holder.str();
    size_t colon = json.find(':');
    return json.substr(colon + 1, json.rfind('}') - colon - 1);
}

/// The kinds of message, each a consumed record.
const std::map<std::string, std::string> &kinds()
{
    static const std::map<std::string, std::string> made = {
        {"plain",
         R"({"envelope":"sender@example.org","recipient":"someone@example.net","mime":)" + escaped(mime) + "}"},
        {"dkim", R"({"envelope":"sender@example.org","recipient":"someone@example.net","mime":)" + escaped(mime) +
                     R"(,"dkim":[{"domain":"example.org","selector":"s1","key":"PRIVATE-ONE","headers":["from","to"]},)"
                     R"({"domain":"example.net","selector":"s2","key":"PRIVATE-TWO","arc":true}]})"},
        {"attachments", R"({"envelope":"sender@example.org","recipient":"someone@example.net","mime":)" +
                            escaped(attached) + R"(,"keepmime":true,"tags":["files"]})"},
        {"results",
         R"({"recipient":"someone@example.net","envelope":"sender@example.org","body":)" + escaped(mime) +
             R"(,"tags":["newsletter","weekly"],"priority":3,"score":1.5,"queues":{"success":"done"},)"
             R"("data":{"name":"Someone","count":2},"tracing":true,"pool":"bulk",)"
             R"("results":[{"attempt":1,"time":"2024-01-02 02:50:00","from":"192.0.2.9","to":"198.51.100.7",)"
             R"("state":"rcptto","type":"error","code":451,"description":"greylisted"}],)"
             R"("nextattempt":{"time":"2024-01-02 03:00:00","from":"192.0.2.9","to":"198.51.100.7"},)"
             R"("seen":"2024-01-02 02:49:58","maxdelivertime":"2024-01-03 02:49:58","message-id":"AAAAAAAAAAA="})"},
    };
    return made;
}

ResultTest::Connection connection()
{
    ResultTest::Connection made;
    made.time = now + 5;
    made.local = Norvander::Dns::IpAddress("192.0.2.1");
    made.remote = Norvander::Dns::IpAddress("198.51.100.25");
    return made;
}

Result::Failure failure(unsigned code, const char *reply)
{
    return {Result::State::Rcptto, Result::Type::Error, connection(), "mx.example.org", code, reply, strlen(reply)};
}

/// A made "message-id" differs with the identifier counter: it is checked for its form and named.
std::string settled(const std::string &text, const std::string &consumed)
{
    Value record = parse(text.c_str());
    if (parse(consumed.c_str())["message-id"].type() == fjson_type_null)
    {
        EXPECT_EQ(record["message-id"].str().size(), 12U) << text;
        record.set("message-id", Value("(made)"));
    }
    return record.str();
}

/// What the message of a kind publishes on the way named: held as text while it waits (when `compact`), then
/// edited by a rewrite (when `edited`).
std::string published(const std::string &kind, const std::string &way, bool compact = true, bool edited = true,
                      const std::string &record = {})
{
    auto config = configuration();
    Recorder recorder;
    const std::string &consumed = record.empty() ? kinds().at(kind) : record;
    auto message = EmailTest::message(recorder, *config, consumed.c_str());
    if (compact)
    {
        EXPECT_EQ(message->compact(), kind != "results") << "a traced message keeps its tree";
        // what intake wrote at the record's end is written again, not held
        if (kind == "plain")
        {
            const std::string text(message->record.text());
            EXPECT_TRUE(parse(text.c_str()).equals(parse(consumed.c_str()))) << text;
        }
    }
    // a rewrite edit, undone before the record goes back to a queue
    if (edited) message->record.set("rewritten", Value("yes"));
    if (way == "success")
        message->append(mta, Result::Success(Result::State::Data, Result::Type::Accepted, connection(), "mx", false));
    else if (way == "failure")
        message->append(mta, failure(550, "5.1.1 no such user"));
    else if (way == "delayed")
        message->append(mta, failure(451, "4.7.1 try later"));
    else
    {
        // what parking does before it publishes
        message->record.revert();
        message->processed = true;
        return settled(message->record.value().str(), consumed);
    }
    EXPECT_EQ(recorder.publications.size(), 1U);
    if (recorder.publications.empty()) return {};
    return settled(recorder.publications[0].record, consumed);
}

const char *const ways[] = {"success", "failure", "delayed", "parked"};

} // namespace

TEST(EmailPublished, RecordsAsBefore)
{
    std::map<std::string, std::string> expected;
    {
        std::ifstream file(golden);
        for (std::string key, text; std::getline(file, key) && std::getline(file, text);)
            expected[key] = text;
    }
    std::ostringstream written;
    for (const auto &[kind, consumed] : kinds())
        for (const char *way : ways)
        {
            const std::string key = kind + " " + way;
            SCOPED_TRACE(key);
            std::string text = published(kind, way);
            Value now = parse(text.c_str());
            written << key << "\n" << now.str() << "\n";
            if (expected.count(key) == 0)
            {
                ADD_FAILURE() << "not in " << golden;
                continue;
            }
            Value before = parse(expected[key].c_str());
            // member by member first, for a readable difference, then the text with its order of members
            std::vector<std::string> names, previous;
            now.members(
                [&](const char *name, const Value &value)
                {
                    names.push_back(name);
                    EXPECT_EQ(value.str(), before[name].str()) << name;
                });
            before.members([&](const char *name, const Value &) { previous.push_back(name); });
            EXPECT_EQ(names, previous);
            EXPECT_EQ(now.str(), expected[key]);
        }
    if (const char *mode = getenv("KESTROM_GOLDEN"); mode != nullptr && std::string(mode) == "write")
        std::ofstream(golden) << written.str();
}

TEST(EmailPublished, HeldAsTextUntilTheOutcome)
{
    for (const auto &[kind, consumed] : kinds())
        for (const char *way : ways)
        {
            SCOPED_TRACE(kind + " " + way);
            EXPECT_EQ(published(kind, way, true, false), published(kind, way, false, false));
        }
    // members that intake writes in place, or that follow others, and a record retried before (untraced)
    const char *records[] = {
        R"({"message-id":null,"recipient":"a@example.net","maxdelivertime":null,"mime":"M"})",
        R"({"recipient":"a@example.net","seen":"2024-01-02 02:00:00","mime":"M","results":[{"attempt":1,)"
        R"("time":"2024-01-02 02:50:00","from":"192.0.2.9","to":"198.51.100.7"}],"nextattempt":{"time":)"
        R"("2024-01-02 03:00:00"},"maxdelivertime":"2024-01-03 02:49:58","message-id":"AAAAAAAAAAA="})",
        R"({"recipient":"a@example.net","message-id":"a longer identifier than most","mime":"M","tags":["t"]})",
    };
    for (const char *record : records)
        for (const char *way : ways)
        {
            SCOPED_TRACE(std::string(record) + " " + way);
            EXPECT_EQ(published("", way, true, false, record), published("", way, false, false, record));
        }
}
