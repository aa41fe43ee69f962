// Logging in and out of the console over HTTP and HTTPS: the cookie, the routes it opens and the www line's user, the
// default configuration, what the login engines are asked (a recording program, a password file), the rows written
// (SQLite and PostgreSQL, the latter also stopped), a restart, a browser that leaves before the verdict and a
// console torn down while a login is checked.
#include "console.h"

#include "config/helpers.h"
#include "database/tables.h"
#include "fixtures/command.h"
#include "fixtures/freeports.h"
#include "sql/connection.h"
#include "sql/rows.h"
#include "web/console/authenticated.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{

using ConsoleTest::Console;
using ConsoleTest::Reply;
using ConsoleTest::Site;
using Norvander::Logging::warning;

/// The "session" cookie that an answer sets, as the browser sends it back; empty without one.
std::string cookie(const Reply &reply)
{
    // The first 8 characters are "session=", and the value ends at the first semicolon:
    // "session=ab%2Bc; Expires=..." has it at 14, so 14 - 8 = 6 characters, "ab%2Bc", are
    // returned. The percent escapes stay in, because a browser sends the value back as it got it.
    const std::string line = reply.header("set-cookie");
    if (line.rfind("session=", 0) != 0) return "";
    return line.substr(8, line.find(';') - 8);
}

/// The session id that a cookie's value stands for.
std::string decoded(const std::string &value)
{
    std::string text;
    // An escape counts only with two characters behind the percent sign; a shorter one at the end
    // is copied as it stands. In "a%2Fb" the sign is at 1, "2F" becomes a slash, i moves to 3 and
    // the loop goes on with "b". A plus sign stays a plus sign, unlike in a form.
    for (size_t i = 0; i < value.size(); ++i)
        if (value[i] == '%' && i + 2 < value.size())
        {
            text += static_cast<char>(std::stoi(value.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
        else
            text += value[i];
    return text;
}

/// A request with the form `form` (none: a GET), the cookie and further arguments.
Reply request(const std::string &url, const char *form, const std::string &session = "",
              std::vector<std::string> arguments = {})
{
    // The HTTPS site uses a certificate made for the test, so curl must not verify it; over HTTP
    // the option changes nothing.
    arguments.insert(arguments.begin(), "-k");
    // With -d curl sends a POST, even for an empty string. That is why a null pointer and ""
    // differ here: the first is a GET, the second a POST with an empty body, as the logouts need
    // it.
    if (form != nullptr) arguments.insert(arguments.end(), {"-d", form});
    // The session is put into the header unchanged, so a caller can append an escape such as
    // "%00x" to it and have exactly that sent.
    if (!session.empty()) arguments.insert(arguments.end(), {"-H", "Cookie: session=" + session});
    arguments.push_back(url);
    return Console::get().curl(arguments);
}

/// A program that decides logins, in a directory of its own: `body` runs with the user name as $1 and the password
/// on standard input.
struct Program
{
    explicit Program(const std::string &body)
    {
        dir.write("login", "#!/bin/sh\n" + body + "\n");
        // A file is created without the execute bit, and the exec engine has to run this one as a
        // program.
        chmod(path.c_str(), 0755);
    }
    std::string option() const { return "--www-auth=exec://" + path; }
    std::string file(const std::string &name) const { return Fixtures::readFile(dir.path(name)); }
    bool exists(const std::string &name) const { return std::filesystem::exists(dir.path(name)); }

    // The order of these two members matters: the initialiser of path calls dir.path(), so dir
    // must be constructed first. The constructor's body then finds both ready.
    TempDir dir;
    std::string path = dir.path("login");
};

/// A password file line: the user and the SHA-512 crypt hash of "secret".
std::string entry(const std::string &user)
{
    // The static makes openssl run once per process, at the first call. Callers join entries with
    // nothing between them, so the line break that separates users has to come with the command's
    // output.
    static const std::string hash = Fixtures::run("openssl passwd -6 -salt 8fe3Qa1b secret");
    return user + ":" + hash;
}

/// The rows of "sessions" with the session id's digest as token, or with that user name.
struct Table
{
    explicit Table(const Config::Database &database) : connection(database.dsn()) {}
    size_t count(const std::string &condition)
    {
        return Norvander::Sql::Rows(&connection, "select id from sessions where " + condition).size();
    }
    // The token column holds the digest of the plain id, while callers have the cookie's escaped
    // value. Without decoding first, an id with an escaped character would give another digest and
    // never be found.
    size_t of(const std::string &id) { return count("token = '" + Web::Authenticated::digest(decoded(id)) + "'"); }
    /// Waits until `of(id)` is `rows`.
    bool holds(const std::string &id, size_t rows)
    {
        // A login may be answered before its row is written, so a single look at the table could
        // come too early. Waiting for 0 rows serves the logout in the same way.
        return Console::get().until([&] { return of(id) == rows; }, 10);
    }

    Norvander::Sql::Connection connection;
};

// Both sites take the same steps, and only the attributes of the cookie differ. The order inside
// the loop counts: the numbers of the www lines and the second logout's unknown id both follow
// from what was requested before.
TEST(Login, APasswordOpensASessionForItsRoutesUntilTheLogout)
{
    Console &console = Console::get();
    console.tokens();
    console.token("ops", "logout token");
    const std::vector<std::string> bearer = {"-H", "Authorization: Bearer logout token"};
    const ConsoleTest::Pair pair("console.test");
    Site plain({"--www-password=pw"});
    Site secure({"--www-password=pw", "--www-samesite=Lax", "--www-certificate=" + pair.certificate,
                 "--www-privatekey=" + pair.key},
                Web::Routes(), true);
    for (const bool tls : {false, true})
    {
        SCOPED_TRACE(tls ? "HTTPS" : "HTTP");
        Site &site = tls ? secure : plain;
        auto url = [&](const char *path) { return tls ? site.secureUrl(path) : site.url(path); };
        auto reply = request(url("/login"), "password=wrong");
        EXPECT_EQ(reply.status, 401);
        EXPECT_EQ(reply.all("set-cookie"), std::vector<std::string>{});

        reply = request(url("/login"), "password=pw");
        // The clock is read after the answer, so the server took its own time at or before this
        // moment. The expiry may therefore be a little under now + 86400, one day, which the
        // tolerance of 3 seconds below allows for.
        const time_t now = time(nullptr);
        ASSERT_EQ(reply.status, 200);
        ASSERT_EQ(reply.all("set-cookie").size(), 1u);
        // session=<id>; Expires=<date>; SameSite=<value>; HttpOnly[; Secure]
        std::vector<std::string> parts;
        const std::string line = reply.header("set-cookie");
        // Each turn sets end to the next "; " and stores what lies before it. For "session=x;
        // HttpOnly" the first end is 9 and the next start 11; then end is npos, the rest is stored
        // and npos as the new start ends the loop.
        for (size_t at = 0, end; at != std::string::npos; at = end == std::string::npos ? end : end + 2)
            parts.push_back(line.substr(at, (end = line.find("; ", at)) - at));
        // Secure is the fifth part and comes with HTTPS only. This has to be an ASSERT, since the
        // lines below index into parts and would read past its end if one were absent.
        ASSERT_EQ(parts.size(), tls ? 5u : 4u) << line;
        const std::string session = cookie(reply);
        EXPECT_TRUE(ConsoleTest::base64id(decoded(session))) << session;
        // strptime need not set every field of the structure, so it starts zeroed. The date is in
        // GMT, hence timegm below and not mktime, which would shift it by the machine's time zone.
        struct tm expires = {};
        ASSERT_EQ(parts[1].substr(0, 8), "Expires=") << line;
        ASSERT_NE(strptime(parts[1].c_str() + 8, "%a, %d %b %Y %H:%M:%S GMT", &expires), nullptr) << line;
        EXPECT_NEAR(double(timegm(&expires)), double(now + 86400), 3);
        EXPECT_EQ(parts[2], tls ? "SameSite=Lax" : "SameSite=Strict");
        EXPECT_EQ(parts[3], "HttpOnly");
        if (tls)
        {
            EXPECT_EQ(parts[4], "Secure");
        }

        // Only the authentication is of interest here, so anything but a 401 passes. The same
        // comparison stands for "logged in" throughout these tests.
        EXPECT_NE(request(url("/pools"), nullptr, session).status, 401);
        // Three requests reached this site so far: the wrong password, the right one and this GET,
        // so its line is at index 2. No user name was posted, yet the line names kestrom, the user
        // that a login without a name gets.
        const auto lines = site.www(3);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_NE(lines[2].find("(kestrom) GET /pools"), std::string::npos) << lines[2];

        const std::string flags = tls ? "; HttpOnly; Secure" : "; HttpOnly";
        // The first turn ends the session. The second sends the same cookie, whose id is unknown
        // by then, and gets in by the bearer token instead; it is still redirected and told to
        // drop the cookie. A date in 1970 makes a browser delete it at once.
        for (const auto &[what, arguments] :
             {std::pair{"the session's own", std::vector<std::string>{}}, {"an unknown id, with a token", bearer}})
        {
            reply = request(url("/logout"), "", session, arguments);
            EXPECT_EQ(reply.status, 303) << what;
            EXPECT_EQ(reply.header("location"), "/") << what;
            EXPECT_EQ(reply.all("set-cookie"),
                      std::vector<std::string>{"session=0; Expires=Thu, 01 Jan 1970 00:00:00 GMT" + flags})
                << what;
        }
        EXPECT_EQ(request(url("/pools"), nullptr, session).status, 401) << "logged out";
        // The token authenticates this request, so it gets as far as the missing cookie and fails
        // with 400. The next one has neither a token nor a cookie and is turned away earlier, with
        // 401.
        EXPECT_EQ(request(url("/logout"), "", "", bearer).status, 400) << "no cookie";
        EXPECT_EQ(request(url("/logout"), "", "").status, 401) << "nobody";
    }
    console.tokens();
}

// These requests go to the console's own server, which this test gives no login option. The forms
// cover missing and empty fields and a password equal to the user name, so that neither an empty
// setting nor the default name can match by accident.
TEST(Login, WithoutASettingEveryFormIsRefused)
{
    Console &console = Console::get();
    for (const char *form : {"", "password=", "username=kestrom&password=", "username=kestrom", "password=kestrom",
                             "username=&password=x"})
    {
        const auto reply = request(console.url("/login"), form);
        EXPECT_EQ(reply.status, 401) << form;
        EXPECT_EQ(cookie(reply), "") << form;
    }
}

TEST(Login, TheEngineIsAskedForKestromWithoutAUserAndForAnEmptyPasswordWithoutOne)
{
    // The script writes the user and its standard input to "asked" beside itself, and as that
    // succeeds, its exit status 0 admits everyone. The single > replaces the file, so each case
    // below sees only its own question.
    const Program program("printf '%s:%s\\n' \"$1\" \"$(cat)\" >\"$(dirname \"$0\")/asked\"");
    Site site({program.option()});
    struct Case
    {
        const char *form;
        const char *asked;
    };
    // Every case adds two lines to the www log, the login and the GET, so after the second case 4
    // are awaited and the last one belongs to the latest GET.
    size_t lines = 0;
    for (const Case &test : {Case{"password=x", "kestrom:x"}, Case{"username=&password=x", "kestrom:x"},
                             Case{"username=alice", "alice:"}, Case{"username=alice&password=", "alice:"}})
    {
        const auto reply = request(site.url("/login"), test.form);
        EXPECT_EQ(reply.status, 200) << test.form;
        EXPECT_EQ(program.file("asked"), std::string(test.asked) + "\n") << test.form;
        EXPECT_NE(request(site.url("/pools"), nullptr, cookie(reply)).status, 401) << test.form;
        lines += 2;
        const std::string user = std::string(test.asked).substr(0, std::string(test.asked).find(':'));
        EXPECT_NE(site.www(lines).back().find("(" + user + ") GET /pools"), std::string::npos) << test.form;
    }
}

TEST(Login, APasswordFileAdmitsItsUsersWithTheirPasswords)
{
    TempDir dir;
    const std::string file = dir.write("users", entry("alice") + entry("kestrom"));
    Site site({"--www-auth=file://" + file});
    struct Case
    {
        const char *form;
        long status;
    };
    // The form without a user name succeeds because it is checked as kestrom, whose entry is in
    // the file. Alice without a password is refused, as the empty password does not match her
    // hash.
    for (const Case &test :
         {Case{"username=alice&password=secret", 200}, Case{"username=alice&password=wrong", 401},
          Case{"username=bob&password=secret", 401}, Case{"password=secret", 200}, Case{"username=alice", 401}})
        EXPECT_EQ(request(site.url("/login"), test.form).status, test.status) << test.form;
}

// The engines read C strings: a field cut at a NUL would be the right user or password. Such a form is refused before
// any engine is asked, and a session cookie or a logout with one is another id than the session's.
TEST(Login, AFieldWithANulIsNoCredentialForAnyEngine)
{
    // Unlike the script above, this one appends, so a question asked at any time during the test
    // stays visible. The last command gives the exit status: only kestrom is admitted.
    const Program program("printf '%s:%s\\n' \"$1\" \"$(cat)\" >>\"$(dirname \"$0\")/asked\"; [ \"$1\" = kestrom ]");
    TempDir dir;
    const std::string file = dir.write("users", entry("kestrom"));
    struct Engine
    {
        const char *name;
        std::string option;
        const char *password;
    };
    for (const Engine &engine :
         {Engine{"hardcoded", "--www-password=secret", "secret"}, Engine{"file", "--www-auth=file://" + file, "secret"},
          Engine{"exec", program.option(), "any"}})
    {
        SCOPED_TRACE(engine.name);
        Site site({engine.option});
        const std::string password = std::string("password=") + engine.password;
        // Cut at the NUL, the first four forms would be valid logins: the password is the engine's
        // right one, and "username=%00" would leave an empty name, which stands for kestrom. The
        // last form ends in "%g0", which is no escape at all, and is refused with the same 400.
        for (const std::string &form : {password + "%00anything", password + "%00", "username=kestrom%00x&" + password,
                                        "username=%00&" + password, "username=kestrom&" + password + "%g0"})
        {
            const auto reply = request(site.url("/login"), form.c_str());
            EXPECT_EQ(reply.status, 400) << form;
            EXPECT_EQ(reply.all("set-cookie"), std::vector<std::string>{}) << form;
        }
        // This says something about the exec engine, the only one that runs the program. It must
        // come before the valid login below, which does create the file.
        EXPECT_FALSE(program.exists("asked")) << program.file("asked");

        const auto reply = request(site.url("/login"), ("username=kestrom&" + password).c_str());
        ASSERT_EQ(reply.status, 200);
        const std::string session = cookie(reply);
        EXPECT_EQ(request(site.url("/pools"), nullptr, session + "%00x").status, 401);
        EXPECT_EQ(request(site.url("/pools"), nullptr, session + "%00").status, 401);
        EXPECT_NE(request(site.url("/pools"), nullptr, session).status, 401);
        // The logout fails with 401 because the longer value names no session, and the session it
        // resembles must survive. The GET that follows proves that nothing was removed.
        EXPECT_EQ(request(site.url("/logout"), "", session + "%00x").status, 401);
        EXPECT_NE(request(site.url("/pools"), nullptr, session).status, 401) << "still logged in";
    }
    // One line remains from the whole test: the valid login at the exec engine. A refused form
    // that had reached the program would have added another.
    EXPECT_EQ(program.file("asked"), "kestrom:any\n");
}

TEST(Sessions, TheTableHoldsDigestsAndWhatItHeldBeforeARestartIsValidUntilItsExpiry)
{
    Console &console = Console::get();
    Table table(console.config().database());
    const std::string options = "--www-password=pw";
    // The id is declared outside the block because it has to outlive the first site, which is
    // destroyed at the closing brace. The second site can then know this session from the table
    // alone.
    std::string first;
    {
        Site site({options});
        first = cookie(request(site.url("/login"), "password=pw"));
        // The row must be there before the block ends, otherwise the restart could come before the
        // insert and the session would be lost for the second site.
        ASSERT_TRUE(table.holds(first, 1)) << "one insert";
        EXPECT_EQ(table.count("token = '" + decoded(first) + "'"), 0u) << "never the id itself";
    }
    const long now = long(time(nullptr));
    // Rows written by hand while no site runs. Both hold the digest of an id that the test knows,
    // so that it can send the id as a cookie; one expires in an hour, the other expired a second
    // ago.
    console.exec("insert into sessions (username, token, created, expire) values ('carol', '" +
                 Web::Authenticated::digest("stored-id") + "', 0, " + std::to_string(now + 3600) + ")");
    console.exec("insert into sessions (username, token, created, expire) values ('dave', '" +
                 Web::Authenticated::digest("expired-id") + "', 0, " + std::to_string(now - 1) + ")");
    Site site({options});
    EXPECT_NE(request(site.url("/pools"), nullptr, first).status, 401) << "made before the restart";
    EXPECT_NE(request(site.url("/pools"), nullptr, "stored-id").status, 401);
    EXPECT_NE(site.www(2).back().find("(carol) GET /pools"), std::string::npos);
    EXPECT_EQ(request(site.url("/pools"), nullptr, "expired-id").status, 401) << "before any pass";

    // two logins of one user: each its own row, and a logout takes only its own
    const std::string second = cookie(request(site.url("/login"), "password=pw"));
    // The same user logged in twice has two ids. The logout with the first must delete by token
    // and not by user name, or the second row would go as well.
    ASSERT_NE(second, first);
    EXPECT_EQ(request(site.url("/logout"), "", first).status, 303);
    EXPECT_TRUE(table.holds(first, 0)) << "one delete";
    EXPECT_TRUE(table.holds(second, 1));
    EXPECT_EQ(request(site.url("/pools"), nullptr, first).status, 401);
    EXPECT_NE(request(site.url("/pools"), nullptr, second).status, 401);
    EXPECT_EQ(table.count("username = 'dave'"), 1u) << "expired rows stay";
}

/// A PostgreSQL server of the test's own (tests/fixtures/postgresql), stopped by its pid.
class Postgresql
{
public:
    Postgresql()
    {
        // the server runs as its own user, which must reach its directory
        std::filesystem::permissions(std::filesystem::path(_dir.path("")),
                                     std::filesystem::perms::owner_all | std::filesystem::perms::others_exec);
        const std::string port = std::to_string(Fixtures::freePorts(1)[0]);
        Fixtures::run(_script + " start " + _dir.path("pg") + " " + port + " " + std::to_string(getpid()) + " 2>&1");
        // The password file is read only after the start command has returned, since it is under
        // the server's own directory "pg".
        address =
            "postgresql://kestrom:" + Fixtures::readFile(_dir.path("pg/password")) + "@127.0.0.1:" + port + "/kestrom";
    }
    ~Postgresql()
    {
        // A test may have stopped the server already, and a second stop can then fail with an
        // exception. One that left a destructor would end the process, so it is swallowed here.
        try
        {
            stop();
        }
        catch (const std::runtime_error &)
        {
        }
    }
    void stop() { Fixtures::run(_script + " stop " + _dir.path("pg")); }

private:
    TempDir _dir;
    const std::string _script = std::string(KESTROM_SOURCE_DIR) + "/tests/fixtures/postgresql";

public:
    std::string address;
};

TEST(Sessions, OnPostgresqlARefusedInsertAndALostServerKeepTheSessions)
{
    Console &console = Console::get();
    Postgresql server;
    ConfigTest::Build build;
    const auto settings = build({"--database=" + server.address});
    // The server starts with an empty database, so the tables have to be made before Table and the
    // site use them.
    Database::Tables(settings->database()).create();
    Table table(settings->database());
    TempDir dir;
    // PostgreSQL enforces the length of a column and refuses the 300 characters, whereas SQLite
    // would store them. That is why this case needs a server of its own.
    const std::string long_user(300, 'u');
    const std::string file = dir.write("users", entry(long_user) + entry("alice"));
    Site site({"--www-auth=file://" + file}, Web::Routes(), false, &settings->database());
    ConsoleTest::Lines lines;

    const std::string tall =
        cookie(request(site.url("/login"), ("username=" + long_user + "&password=secret").c_str()));
    const std::string short_ = cookie(request(site.url("/login"), "username=alice&password=secret"));
    // Alice logged in second, and rows are written in order. Once hers is there, the long name's
    // insert has been tried as well, so the 0 below is a refusal and not a delay.
    ASSERT_TRUE(table.holds(short_, 1));
    EXPECT_EQ(table.of(tall), 0u) << "a user name beyond the column's 200 characters";
    EXPECT_NE(request(site.url("/pools"), nullptr, tall).status, 401);
    EXPECT_EQ(lines.starting("[Web] failed to modify session: ", warning), std::vector<std::string>{});

    server.stop();
    // The login succeeds without the database, because the password file decides it. Only the
    // insert fails, and that is reported later as a warning, so the log has to be polled. All
    // three sessions stay usable from memory.
    const std::string after = cookie(request(site.url("/login"), "username=alice&password=secret"));
    EXPECT_TRUE(console.until([&] { return !lines.starting("[Web] failed to modify session: ", warning).empty(); }));
    for (const std::string *session : {&tall, &short_, &after})
        EXPECT_NE(request(site.url("/pools"), nullptr, *session).status, 401);
}

TEST(Login, AVerdictAfterTheBrowserLeftMakesNoSession)
{
    Console &console = Console::get();
    Table table(console.config().database());
    // Reading standard input to its end comes first. Only the user "slow" then takes a second and
    // leaves the file "slept"; the final exit 0 admits everyone, so a missing session cannot be
    // due to a refusal.
    const Program program("cat >/dev/null; [ \"$1\" = slow ] && sleep 1 && touch \"$(dirname \"$0\")/slept\"; exit 0");
    Site site({program.option()});
    // curl gives up after 0.2 seconds, well within the second that the check takes. Status 0 means
    // that no answer arrived.
    EXPECT_EQ(request(site.url("/login"), "username=slow", "", {"--max-time", "0.2"}).status, 0);
    ASSERT_TRUE(console.until([&] { return program.exists("slept"); }, 10));
    // the verdict of the slow check comes first, and the rows are written in order
    const Reply reply = request(site.url("/login"), "username=fast");
    ASSERT_EQ(reply.status, 200) << reply.error;
    const std::string fast = cookie(reply);
    ASSERT_NE(fast, "") << reply.headers;
    ASSERT_TRUE(table.holds(fast, 1));
    EXPECT_EQ(table.count("username = 'slow'"), 0u);
}

TEST(Login, TearingTheConsoleDownWhileALoginIsCheckedIsClean)
{
    Console &console = Console::get();
    const Program program("touch \"$(dirname \"$0\")/started\"; sleep 5; exit 0");
    // Held by pointer so that the site can be destroyed in the middle of the test, while the
    // request is still open.
    auto site = std::make_unique<Site>(std::vector<std::string>{program.option()});
    std::string answer;
    // The request blocks until it is answered, so it needs a thread of its own while this one
    // waits and tears down. The port is copied into the lambda, as the site is gone before the
    // thread ends.
    std::thread client(
        [&, port = site->port()]
        {
            answer =
                ConsoleTest::raw(port, "POST /login HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: "
                                       "application/x-www-form-urlencoded\r\nContent-Length: 10\r\n\r\nusername=x");
        });
    // Without this wait the site could be destroyed before the login reached the program, and the
    // test would pass without covering a check in progress.
    EXPECT_TRUE(console.until([&] { return program.exists("started"); }, 10));
    site.reset();
    // The join comes before the look at answer, which the other thread writes.
    client.join();
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 503") << answer;
}

} // namespace
