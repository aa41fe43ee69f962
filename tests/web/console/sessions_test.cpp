// The login sessions on a web clock of the test's own: ids, validity up to the expiry second, what a restart reads
// back, and who a request is attributed to for each mix of session cookie and bearer token.
#include "console.h"

#include "config/helpers.h"
#include "database/tables.h"
#include "foundation/event/loop.h"
#include "httpd/header.h"
#include "local/tokens.h"
#include "sql/connection.h"
#include "sql/rows.h"
#include "sql/statement.h"
#include "web/console/authenticated.h"
#include "web/console/sessionid.h"
#include "web/console/sessions.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{

/// A web loop whose clock the test sets.
class Clock : public Norvander::Event::ThreadLoop
{
public:
    // The time is absolute, in seconds with fractions, so a test can also set it back. The stores
    // hold a pointer to this clock, so one call moves the time for all of them.
    void at(double time) { fix(time); }
};

/// A settings database of its own, with the tables.
struct Settings
{
    Settings() { Database::Tables(config->database()).create(); }
    // A failed ASSERT here leaves only this helper, not the test that called it. The test goes on
    // and fails later as well, so look at the first message.
    void exec(const std::string &statement)
    {
        ASSERT_TRUE(Norvander::Sql::Statement(&connection, statement).execute()) << statement;
    }

    // The order of these three members matters: config is made by calling build, and connection
    // takes its DSN from config. Members are initialised in the order they are declared, before
    // the constructor body creates the tables.
    ConfigTest::Build build;
    std::unique_ptr<Config::File> config = build();
    Norvander::Sql::Connection connection{config->database().dsn()};
};

/// The value as a browser sends back what the cookie writer set.
std::string encoded(const std::string &id)
{
    std::string text;
    // Only the three base64 characters that are neither letters nor digits are escaped, with
    // lower-case hex digits: "a+b/c=" becomes "a%2bb%2fc%3d".
    for (char c : id)
        text += c == '+' ? "%2b" : c == '/' ? "%2f" : c == '=' ? "%3d" : std::string(1, c);
    return text;
}

TEST(SessionID, TwentyFourBase64CharactersAndNeverTheSame)
{
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i)
    {
        const Web::SessionID id;
        EXPECT_TRUE(ConsoleTest::base64id(id.value())) << id.value();
        seen.insert(id.value());
    }
    // A set drops duplicates, so the size reaches 200 only if no two ids were equal.
    EXPECT_EQ(seen.size(), 200u);
}

TEST(Sessions, ValidUpToAndIncludingTheirExpirySecondAlsoAfterARestart)
{
    Settings settings;
    Clock clock;
    // A quarter second is exact in a double, so the sums below compare without rounding. It also
    // gives the expiry a fraction that the stored row will lose.
    const double login = 1'800'000'000.25;
    clock.at(login);
    std::string id;
    {
        // The store lives in a block of its own so that its destructor has run before the table is
        // read below.
        Web::Sessions sessions(&clock, settings.config->database());
        const auto session = sessions.add("alice");
        id = session.id;
        EXPECT_EQ(session.expire, login + 86400);
        ASSERT_TRUE(sessions.get(id));
        EXPECT_EQ(sessions.get(id)->username, "alice");
        EXPECT_FALSE(sessions.get(Web::Authenticated::digest(id))) << "the stored form opens nothing";
        clock.at(login + 86400);
        // The expiry itself still counts as valid. A hundredth of a second later the same lookup
        // fails, with nothing run in between to clear the store.
        EXPECT_TRUE(sessions.get(id)) << "the last moment";
        clock.at(login + 86400.01);
        EXPECT_FALSE(sessions.get(id)) << "expired before any pass";
        // the destructor writes what is pending
    }
    // the row holds whole seconds, the digest and never the id
    Norvander::Sql::Rows rows(&settings.connection, "select username, token, expire from sessions");
    ASSERT_EQ(rows.size(), 1u);
    const auto row = *rows.begin();
    EXPECT_EQ(row["token"].str(), Web::Authenticated::digest(id));
    EXPECT_EQ(row["username"].str(), "alice");
    // The expiry 1'800'086'400.25 is cut to its whole second, so a session read back ends a
    // quarter second earlier than it did in memory.
    EXPECT_EQ(static_cast<long>(row["expire"]), 1'800'086'400);

    // a row of another run, and one whose expiry does not read as a number
    settings.exec("insert into sessions (username, token, created, expire) values ('bob', '" +
                  Web::Authenticated::digest("copied-bob") + "', 0, 'soon')");
    // The times stand around the stored whole second: 1'800'086'399.75 is before it, 1'800'086'400
    // is the expiry itself and still valid, and one second more is too late.
    for (const auto &[time, alice] :
         {std::pair{login + 86399.5, true}, {1'800'086'400.0, true}, {1'800'086'401.0, false}})
    {
        // The clock is set before the store is built, so loading the rows and looking them up
        // happen at the same moment.
        clock.at(time);
        Web::Sessions restarted(&clock, settings.config->database());
        EXPECT_EQ(bool(restarted.get(id)), alice) << std::fixed << time;
        // The row holds the right digest for this id, so it is the expiry "soon" that keeps the
        // session out.
        EXPECT_FALSE(restarted.get("copied-bob"));
    }
}

TEST(Sessions, TwoLoginsOfOneUserEndApart)
{
    Settings settings;
    Clock clock;
    clock.at(1'800'000'000);
    Web::Sessions sessions(&clock, settings.config->database());
    // Both logins happen at the same clock time for the same user, so neither the time nor the
    // name can be what tells the ids apart.
    const auto first = sessions.add("alice"), second = sessions.add("alice");
    EXPECT_NE(first.id, second.id);
    sessions.remove(first.id);
    // Removing an id that does not exist must do nothing; the second session is checked
    // afterwards.
    sessions.remove("never-made");
    EXPECT_FALSE(sessions.get(first.id));
    EXPECT_TRUE(sessions.get(second.id));
}

TEST(Authenticated, TheCookieThenTheBearerToken)
{
    Settings settings;
    settings.exec("insert into rest_tokens (name, token, enabled) values ('ops', '" +
                  Web::Authenticated::digest("s3cret") + "', 1)");
    const Local::Tokens tokens(&settings.connection);
    Clock clock;
    clock.at(1'800'000'000);
    Web::Sessions sessions(&clock, settings.config->database());
    // Declarators are initialised from left to right, so cookie can use value. The id is escaped
    // because the header must carry it as a browser would send it.
    const std::string value = encoded(sessions.add("alice").id), cookie = "Cookie: session=" + value + "\r\n";
    struct Case
    {
        // The two flags are independent: loggedin stands for a valid session, token for a valid
        // bearer token, and both can hold at once. A user of "none" means that nobody was
        // recognised.
        const char *what;
        std::string lines;
        std::string user;
        bool loggedin;
        bool token;
    };
    // With both present the token gives the user, "ops", while the session still counts as logged
    // in. The scheme must be written "Bearer" with one blank after it: a second blank becomes part
    // of the token and matches nothing.
    for (const Case &test : {
             Case{"session and token", cookie + "Authorization: Bearer s3cret\r\n", "ops", true, true},
             Case{"the session alone", cookie, "alice", true, false},
             Case{"among other cookies", "Cookie: a=1; session=" + value + "; b=2\r\n", "alice", true, false},
             Case{"the token alone", "Authorization: Bearer s3cret\r\n", "ops", false, true},
             Case{"a lower-case scheme", "Authorization: bearer s3cret\r\n", "none", false, false},
             Case{"two blanks", "Authorization: Bearer  s3cret\r\n", "none", false, false},
             Case{"the bare word", "Authorization: Bearer\r\n", "none", false, false},
             Case{"an unknown token", "Authorization: Bearer other\r\n", "none", false, false},
             Case{"an unknown session", "Cookie: session=nothing\r\n", "none", false, false},
             Case{"an empty session", "Cookie: session=\r\n", "none", false, false},
             Case{"neither", "", "none", false, false},
         })
    {
        // Each entry in lines brings its own line end, so the last "\r\n" is the empty line that
        // closes the header, also when lines is empty. The text is a named variable so that it
        // outlives the header parsed from it.
        std::string text = "GET /pools HTTP/1.1\r\nHost: x\r\n" + test.lines + "\r\n";
        const Norvander::Httpd::Header header(text.data(), text.size());
        const Web::Authenticated who(sessions, &tokens, header);
        EXPECT_EQ(who.user(), test.user) << test.what;
        EXPECT_EQ(who.loggedin(), test.loggedin) << test.what;
        EXPECT_EQ(who.token(), test.token) << test.what;
    }
}

} // namespace
