#include "connection.h"
#include "foundation/json/processor.h"
#include "result/error.h"
#include "result/extended.h"
#include "result/failure.h"
#include "result/success.h"

#include <gtest/gtest.h>

#include <cstring>

using Norvander::JSON::parse;
using Norvander::JSON::Value;
using Result::State;
using Result::Type;

namespace
{
// The member names of an object, in order.
std::string names(const Value &json)
{
    std::string out;
    json.members([&out](const char *name, const Value &) { out += std::string(out.empty() ? "" : ",") + name; });
    return out;
}

std::string same(const char *json)
{
    return parse(json).str();
}
} // namespace

TEST(ResultTables, Names)
{
    const char *states[] = {"process",  "suppression",  "storage",   "responsive", "personalize",  "dns",
                            "rewrite",  "bind",         "connect",   "handshake",  "intro",        "ehlo",
                            "helo",     "starttls",     "authplain", "authlogin",  "authusername", "authpassword",
                            "authcram", "authresponse", "mailfrom",  "rcptto",     "data",         "message",
                            "rset",     "close",        "idle",      "unknown"};
    for (int i = 0; i < 28; ++i)
        EXPECT_STREQ(Result::states[i], states[i]) << i;
    EXPECT_EQ(Result::states[28], nullptr);
    EXPECT_EQ(static_cast<int>(State::Unknown), 27);
    const char *types[] = {"accepted", "timeout", "lost", "error", "invalid"};
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(Result::types[i], types[i]);
    EXPECT_EQ(Result::types[5], nullptr);
}

TEST(ResultTables, InternalRowsAsWritten)
{
    using I = Result::Internal;
    const struct
    {
        I code;
        const char *type, *status, *description;
    } rows[] = {
        {I::InvalidJson, "invalid", "5.0.0", "Message is not a valid JSON object"},
        {I::MissingDestination, "invalid", "5.1.0", "Missing destination address"},
        {I::BadDestination, "invalid", "5.1.3", "Bad destination mailbox address syntax"},
        {I::MissingBodyJson, "invalid", "5.6.6", "Missing body data in JSON"},
        {I::MissingBodyStorage, "invalid", "5.6.6", "Missing body data in storage"},
        {I::InvalidResponsive, "invalid", "5.0.0", "Invalid responsive document"},
        {I::InvalidMime, "invalid", "5.0.0", "Invalid mime data"},
        {I::Expired, "timeout", "5.4.7", "Message expired before delivery"},
        {I::AttemptsExhausted, "invalid", "5.4.7", "Message attempts exhausted before delivery"},
        {I::RewriteFailed, "error", "5.7.1", "Failed by rewrite rule"},
        {I::RewriteDelayed, "error", "4.0.0", "Delayed by rewrite rule"},
        {I::LimitsReached, "invalid", "4.4.0", "Limits for this type of delivery have been reached"},
        {I::NoPool, "error", "5.0.0", "No matching pool available"},
        {I::NoSourceIp, "error", "5.0.0", "No matching source IP address available"},
        {I::LookupTemporary, "invalid", "4.4.3", "Lookup failure: temporary error"},
        {I::LookupServfail, "invalid", "4.4.3", "Lookup failure: servfail"},
        {I::LookupTimeout, "invalid", "4.4.3", "Lookup failure: timeout"},
        {I::LookupNoDomain, "error", "5.4.4", "Lookup failure: domain does not exist"},
        {I::LookupNoAddress, "error", "5.4.4", "Lookup failure: no destination IP address"},
        {I::LookupFamilyMismatch, "error", "5.4.4", "Lookup failure: address protocol version mismatch"},
        {I::ConnectNoResponse, "timeout", "4.4.1", "Unable to connect: no response"},
        {I::ConnectRefused, "error", "4.4.1", "Unable to connect: connection refused"},
        {I::ResponseTimeout, "timeout", "4.4.1", "The remote server failed to respond timely"},
        {I::ConnectionLost, "lost", "4.4.1", "Lost connection to remote server"},
        {I::PersonalizationError, "error", "5.0.0", "Personalization error"},
        {I::StarttlsUnsupported, "error", "5.7.4", "STARTTLS not supported"},
        {I::StarttlsInsecure, "error", "5.7.4", "STARTTLS supported but with insufficient security"},
    };
    ASSERT_EQ(std::size(rows), 27u);
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        const auto &row = rows[i];
        EXPECT_EQ(static_cast<size_t>(row.code), i);
        Result::Untried untried(State::Process, row.code, 1704164645, true);
        EXPECT_EQ(untried.str(), same((std::string(R"({"state":"process","result":")") + row.type +
                                       R"(","time":"2024-01-02 03:04:05","status":")" + row.status +
                                       R"(","description":")" + row.description + "\"}")
                                          .c_str()));
        EXPECT_STREQ(Result::types[static_cast<int>(untried.result())], row.type);
    }
}

TEST(ResultExtended, ReplySplit)
{
    const struct
    {
        const char *reply;
        const char *status, *description;
    } cases[] = {
        {"5.7.1 Message refused here", "5.7.1", "Message refused here"},
        {"5.7.1\tRefused", "5.7.1", "Refused"},
        {"5.7.1 ", "5.7.1", ""},
        {"5.7.1", "", "5.7.1"},
        {"5.1.10 Recipient not found", "", "5.1.10 Recipient not found"},
        {"5.7.1-Refused", "", "5.7.1-Refused"},
        {"x.7.1 Refused", "", "x.7.1 Refused"},
        {"", "", ""},
    };
    for (const auto &row : cases)
    {
        Result::Extended extended(row.reply, strlen(row.reply));
        EXPECT_EQ(extended.status, row.status) << row.reply;
        EXPECT_EQ(std::string(extended.description, extended.length), row.description) << row.reply;
    }
    // The length bounds the text: a reply cut out of a longer buffer ends where its length says.
    const char buffer[] = "4.2.0 Try later\r\n250 next";
    Result::Extended cut(buffer, 15);
    EXPECT_EQ(std::string(cut.description, cut.length), "Try later");
}

TEST(ResultConstructors, MemberOrder)
{
    ResultTest::Connection connection;
    const char *reply = "4.7.0 Greylisted, try later";
    Result::Extended extended("", nullptr, 0);

    // 1 to 3.
    EXPECT_EQ(Result::Base(State::Dns, Type::Error, 1704164645.9).str(),
              same(R"({"state":"dns","result":"error","time":"2024-01-02 03:04:05"})"));
    EXPECT_EQ(Result::Base(State::Dns, Type::Error, 1704164645, extended).str(),
              same(R"({"state":"dns","result":"error","time":"2024-01-02 03:04:05","description":null})"));
    EXPECT_EQ(names(Result::Base(State::Data, Type::Error, 0, 554, Result::Extended("5.0.0", "x", 1))),
              "state,result,time,status,description,code");

    // 4: the forced error's values as they are, "from" only for a set address.
    Result::Untried forced(State::Connect, Type::Error, 1704164645, Value("451"), Value(42), Value(),
                           Norvander::Dns::IpAddress("0.0.0.0"), false);
    EXPECT_EQ(forced.str(), same(R"({"state":"connect","result":"error","time":"2024-01-02 03:04:05",)"
                                 R"("code":"451","status":42,"description":null})"));
    Result::Untried forced6(State::Connect, Type::Error, 0, Value(421), Value("4.7.0"), Value("Paused"),
                            Norvander::Dns::IpAddress("::"), true);
    EXPECT_FALSE(forced6.contains("from"));
    Result::Untried forcedFrom(State::Connect, Type::Error, 0, Value(421), Value("4.7.0"), Value("Paused"),
                               Norvander::Dns::IpAddress("2001:db8::7"), true);
    EXPECT_EQ(forcedFrom.get("from").str(), "2001:db8::7");
    EXPECT_TRUE(forcedFrom.fatal());
    EXPECT_FALSE(forced.fatal());

    // 5 with everything, TLS records shared and not copied.
    Value cipher = parse(R"({"name":"TLS_AES_256_GCM_SHA384","bits":256,"algbits":256,"version":"TLSv1.3"})");
    Value certificate = parse(R"({"secure":true})");
    Result::Base five(State::Connect, Type::Accepted, 0, Norvander::Dns::IpAddress("192.0.2.1"),
                      Norvander::Dns::IpAddress("2001:db8::25"), parse(R"({"user":"u"})"), cipher, certificate);
    EXPECT_EQ(names(five), "state,result,time,from,to,authentication,cipher,certificate");
    EXPECT_EQ(five.get("to").str(), "2001:db8::25");
    EXPECT_EQ(five.get("cipher").object(), cipher.object());

    // 6 to 10 over a connection without TLS or login, and no data bytes.
    EXPECT_EQ(Result::Base(State::Mailfrom, Type::Lost, connection).str(),
              same(R"({"state":"mailfrom","result":"lost","time":"2024-01-02 03:04:05","from":"192.0.2.1",)"
                   R"("to":"2001:db8::25","messages":3,"sent":{"connection":4096}})"));
    connection.data = 1000;
    connection.tls = cipher;
    EXPECT_EQ(names(Result::Base(State::Data, Type::Error, connection, Result::Extended("5.0.0", "x", 1))),
              "state,result,time,from,to,cipher,messages,sent,status,description");
    Result::Failure failure(State::Rcptto, Type::Error, connection, "mx.example.org", 450, reply, strlen(reply));
    EXPECT_EQ(names(failure), "state,result,time,from,to,cipher,messages,sent,status,description,mta,code");
    EXPECT_EQ(failure.get("sent").str(), same(R"({"connection":4096,"data":1000})"));
    EXPECT_EQ(failure.get("status").str(), "4.7.0");
    EXPECT_EQ(failure.get("description").str(), "Greylisted, try later");
    EXPECT_EQ(names(Result::Failure(State::Rcptto, Type::Error, connection, "mx", reply, strlen(reply))),
              "state,result,time,from,to,cipher,messages,sent,status,description,mta");
    EXPECT_EQ(names(Result::Failure(State::Connect, Result::Internal::ConnectRefused, connection)),
              "state,result,time,from,to,cipher,messages,sent,status,description");
    const char *ok = "2.0.0 Ok: queued";
    Result::Success success(State::Data, Type::Accepted, connection, "mx", 250, ok, strlen(ok), true);
    EXPECT_EQ(names(success), "state,result,time,from,to,cipher,messages,sent,status,description,mta,code,dsn");
    EXPECT_TRUE(success.dsn());
    EXPECT_EQ(names(Result::Success(State::Data, Type::Accepted, connection, "mx", false)),
              "state,result,time,from,to,cipher,messages,sent,mta,dsn");
    EXPECT_EQ(names(Result::Base(State::Data, Type::Error, connection, "mx")),
              "state,result,time,from,to,cipher,messages,sent,mta");
}

TEST(ResultConstructors, ServerTextsBecomeUtf8)
{
    ResultTest::Connection connection;
    const std::string fffd = "\xEF\xBF\xBD";
    // NUL, ESC and a well-formed é stay (the JSON text escapes the controls); the rest is one U+FFFD per sequence
    const std::string reply("2.0.0 a\0b \xff\x1b \xc3\xa9 \xc3", 17);
    Result::Success success(State::Data, Type::Accepted, connection, "mx\xfe.test", 250, reply.data(), reply.size(),
                            false);
    EXPECT_EQ(success.get("description").str(), std::string("a\0b ", 4) + fffd + "\x1b \xc3\xa9 " + fffd);
    EXPECT_EQ(success.get("mta").str(), "mx" + fffd + ".test");
    std::string text;
    Norvander::JSON::Appender appender(text);
    char buffer[256];
    success.dumpto(appender, buffer, sizeof buffer);
    EXPECT_NE(text.find(R"("a\u0000b )" + fffd + R"(\u001b )"), std::string::npos) << text;
    const char *refused = "5.7.1 bad \xff\xfe\xc3\x28\x80 text";
    Result::Failure failure(State::Data, Type::Error, connection, "mx", refused, strlen(refused));
    EXPECT_EQ(failure.get("description").str(), "bad " + fffd + fffd + fffd + "(" + fffd + " text");
    EXPECT_EQ(failure.get("status").str(), "5.7.1");
}

TEST(ResultFailure, OutlivesItsConnection)
{
    std::shared_ptr<Result::Failure> failure;
    {
        auto connection = std::make_unique<ResultTest::Connection>();
        connection->capacity.set(Capacity::Flags::INTRO_ERROR, 2);
        failure = std::make_shared<Result::Failure>(State::Intro, Result::Internal::ConnectionLost, *connection);
    }
    // The connection and its addresses are gone; the failure still knows its pair and flags.
    EXPECT_EQ(std::string(DNS::Printable(failure->from()).data()), "192.0.2.1");
    EXPECT_EQ(std::string(DNS::Printable(failure->to()).data()), "2001:db8::25");
    EXPECT_EQ(failure->flags().value(Capacity::Flags::INTRO_ERROR), 2);
    EXPECT_FALSE(failure->fallback());
}

TEST(ResultStored, ReadBack)
{
    const struct
    {
        const char *json;
        State state;
        Type type;
        double time; // -1: now
    } cases[] = {
        {R"({"state":"connect","result":"lost","time":"2024-01-02 03:04:05"})", State::Connect, Type::Lost, 1704164645},
        {R"({"state":"somewhere","result":"accepted","time":"2024-01-02 03:04:05.25"})", State::Unknown, Type::Accepted,
         1704164645.25},
        {R"({"state":"CONNECT","result":"Error","time":"tomorrow"})", State::Unknown, Type::Invalid, -1},
        {R"({"state":null,"time":null})", State::Unknown, Type::Invalid, 0},
        {R"({"state":8,"result":["error"]})", State::Unknown, Type::Invalid, 0},
        {R"({"state":"rset","result":"timeout","time":"Tue, 02 Jan 2024 03:04:05 GMT"})", State::Rset, Type::Timeout,
         1704164645},
        {R"([1,2])", State::Unknown, Type::Invalid, 0},
    };
    for (const auto &row : cases)
    {
        SCOPED_TRACE(row.json);
        Value json = parse(row.json);
        Result::Base result(json);
        EXPECT_EQ(result.state(), row.state);
        EXPECT_EQ(result.result(), row.type);
        if (row.time < 0)
        {
            EXPECT_NEAR(result.time(), static_cast<double>(::time(nullptr)), 2.0);
            EXPECT_EQ(result.time(), static_cast<double>(static_cast<long>(result.time())));
        }
        else
            EXPECT_DOUBLE_EQ(result.time(), row.time);
        EXPECT_EQ(result.object(), json.object()); // shared, not copied
    }
}
