// The server itself: TLS with certificates made by openssl (the redirect from plain ports, none without a pair, the
// reload when the files change), the document directory (types, 304, illegal paths, the cache-control setting, an
// unusable root) and the listeners' errors (a port below 1024 as nobody, a held port).
#include "console.h"

#include "application/helpers.h"
#include "config/directorypool.h"
#include "database/tables.h"
#include "fixtures/command.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace
{

using ConsoleTest::Console;
using ConsoleTest::Site;
using Norvander::Logging::warning;

TEST(Tls, PlainPortsRedirectToTheSecureOneWhichServesTheConsole)
{
    const ConsoleTest::Pair pair("console.test");
    // The last argument asks for a secure port beside the plain one; the redirect is expected only
    // when a certificate and key are configured too.
    Site site({"--www-certificate=" + pair.certificate, "--www-privatekey=" + pair.key}, Web::Routes(), true);
    Console &console = Console::get();
    auto reply = console.curl({site.url("/pools?offset=1")});
    EXPECT_EQ(reply.status, 301);
    // Path and query must both survive the redirect, and the port has to be named because it is
    // not the default 443.
    EXPECT_EQ(reply.header("location"), "https://127.0.0.1:" + std::to_string(site.securePort()) + "/pools?offset=1");
    // curl cannot verify a certificate made for the test, so -k skips that check; the fingerprint
    // comparison below shows which certificate was served.
    reply = console.curl({"-k", site.secureUrl("/pools")});
    // A 401 is enough here: the request got through TLS to the console, which asks for a login.
    EXPECT_EQ(reply.status, 401) << reply.error;
    EXPECT_EQ(ConsoleTest::presented(site.securePort()), ConsoleTest::fingerprint(pair.certificate));
}

TEST(Tls, WithoutAPairTheSecurePortStaysClosedAndPlainIsServed)
{
    Site site({}, Web::Routes(), true);
    Console &console = Console::get();
    EXPECT_EQ(console.curl({site.url("/pools")}).status, 401) << "no redirect";
    // curl reports status 0 when no HTTP response came at all, which tells a closed port from an
    // error page.
    EXPECT_EQ(console.curl({"-k", site.secureUrl("/pools")}).status, 0) << "nothing listens";
    EXPECT_EQ(site.server().port(true), 0);
}

/// Puts `from` in the place of `to` at once, as a certificate manager does.
void replace(const std::string &from, const std::string &to)
{
    // The copy goes to a sibling of `to`, so the rename stays within one file system and swaps the
    // file in a single step. A reader sees the old content or the new, never a half-written file.
    std::filesystem::copy_file(from, to + ".part", std::filesystem::copy_options::overwrite_existing);
    std::filesystem::rename(to + ".part", to);
}

TEST(Tls, ACertificateThatDoesNotMatchTheKeyKeepsTheOldContextUntilTheKeyFollows)
{
    ConsoleTest::Pair pair("console.test"), next("console.test");
    // Gives `next` a certificate and key that differ from those of `pair`, so mixing files of the
    // two makes a mismatch.
    next.renew();
    Site site({"--www-certificate=" + pair.certificate, "--www-privatekey=" + pair.key}, Web::Routes(), true);
    Console &console = Console::get();
    const std::string old = ConsoleTest::fingerprint(pair.certificate),
                      renewed = ConsoleTest::fingerprint(next.certificate);
    // With equal fingerprints the checks below could not tell a reload from none.
    ASSERT_NE(old, renewed);
    ASSERT_EQ(ConsoleTest::presented(site.securePort()), old);

    // Only the certificate is replaced at first. The wait that follows has a condition that is
    // never true, so the main loop runs for the whole half second and the watch has time to
    // report.
    replace(next.certificate, pair.certificate);
    // the watch reports on the main loop
    console.until([] { return false; }, 0.5);
    EXPECT_EQ(ConsoleTest::presented(site.securePort()), old) << "the new certificate does not match the old key";

    replace(next.key, pair.key);
    std::string presented;
    // Polls for up to 10 seconds, since the reload happens at some later turn of the main loop.
    // The last fingerprint seen is kept outside the lambda for the failure message.
    EXPECT_TRUE(console.until(
        [&]
        {
            presented = ConsoleTest::presented(site.securePort());
            return presented == renewed;
        },
        10))
        << presented;
    // No document directory is configured, so 404 is the expected answer; what counts is that a
    // whole request works over the new context.
    EXPECT_EQ(console.curl({"-k", site.secureUrl("/")}).status, 404) << "served with the new pair";
}

// Lays out a document directory `www` with a secret file beside it, outside what may be served,
// and a symbolic link inside that leads to it.
class Files : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(root.path("www/sub"));
        // The binary content is built with an explicit length of 4, because it starts with a zero
        // byte and would otherwise end up empty.
        for (const auto &[name, content] :
             std::vector<std::pair<std::string, std::string>>{{"www/index.html", "<p>console</p>"},
                                                              {"www/app.js", "let a = 1;"},
                                                              {"www/style.css", "p { color: red }"},
                                                              {"www/data.bin", std::string("\x00\x01\x02\xff", 4)},
                                                              {"secret.txt", "outside"}})
            std::ofstream(root.path(name), std::ios::binary) << content;
        std::filesystem::create_symlink(root.path("secret.txt"), root.path("www/link.txt"));
    }

    // The parent of the document directory, not the directory itself: the tests serve
    // root.path("www").
    TempDir root;
};

TEST_F(Files, StaticFilesWithTheirTypesValidatorsAndHeaders)
{
    Site site({"--www-dir=" + root.path("www"), "--www-cache-control=max-age=60"});
    Console &console = Console::get();
    struct Case
    {
        const char *path;
        long status;
        std::string type;
        std::string body;
    };
    // The refusals differ in their body: a missing file gives the system's error text, a directory
    // is "not a real file", and both ways out of the root, by link and by "..", are an "illegal
    // path".
    for (const Case &test :
         {Case{"/", 200, "text/html", "<p>console</p>"}, Case{"/app.js", 200, "text/javascript", "let a = 1;"},
          Case{"/style.css", 200, "text/css", "p { color: red }"},
          Case{"/data.bin", 200, "application/octet-stream", std::string("\x00\x01\x02\xff", 4)},
          Case{"/missing.html", 404, "", "No such file or directory"}, Case{"/sub", 404, "", "not a real file"},
          Case{"/link.txt", 404, "", "illegal path"}, Case{"/../secret.txt", 404, "", "illegal path"}})
    {
        // Without --path-as-is curl would resolve "/../secret.txt" to "/secret.txt" itself, and
        // the server would never see the dots.
        const auto reply = console.curl({"--path-as-is", site.url(test.path)});
        EXPECT_EQ(reply.status, test.status) << test.path;
        EXPECT_EQ(reply.body, test.body) << test.path;
        if (test.status == 200)
        {
            EXPECT_EQ(reply.header("content-type"), test.type) << test.path;
            // The configured value is sent as a second header after the built-in "no-cache" and
            // does not replace it.
            EXPECT_EQ(reply.all("cache-control"), (std::vector<std::string>{"no-cache", "max-age=60"})) << test.path;
        }
    }
    const auto first = console.curl({site.url("/app.js")});
    // Sends back both validators from the first reply; as the file has not changed, the answer is
    // 304 without a body.
    const auto again = console.curl({"-H", "If-None-Match: " + first.header("etag"), "-H",
                                     "If-Modified-Since: " + first.header("last-modified"), site.url("/app.js")});
    EXPECT_EQ(again.status, 304);
    EXPECT_EQ(again.body, "");
}

TEST_F(Files, AnUnusableRootIsAWarningAndServesNothing)
{
    struct Case
    {
        std::string directory;
        std::string error;
    };
    for (const Case &test : {Case{root.path("none"), "No such file or directory"},
                             Case{root.path("secret.txt"), "document root is not a directory"}})
    {
        // Must exist before the site, as the warning is logged while the site starts.
        ConsoleTest::Lines lines;
        Site site({"--www-dir=" + test.directory});
        EXPECT_EQ(lines.starting("Webserver directory ", warning),
                  std::vector<std::string>{"Webserver directory " + test.directory + ": " + test.error});
        const auto reply = Console::get().curl({site.url("/index.html")});
        // The server still runs and answers, but with an empty 404 instead of the error text that
        // a missing file gets under a usable root.
        EXPECT_EQ(reply.status, 404);
        EXPECT_EQ(reply.body, "");
    }
}

/// The error text of a server built on `port` of 127.0.0.1, or "built". Its sessions are kept in a database that
/// every user may use.
std::string build(uint16_t port)
{
    // From here on `build` names this local object and no longer the function.
    ConfigTest::Build build;
    auto config = build({"--www-ip=127.0.0.1", "--www-port=" + std::to_string(port)});
    Database::Tables(config->database()).create();
    // The child running as nobody did not create these. SQLite needs to write to the directory as
    // well as the database file, because it puts its journal there.
    for (const std::string &path : {build.dir().path(""), build.dir().path("s.sqlite")})
        std::filesystem::permissions(path, std::filesystem::perms::all);
    Console &console = Console::get();
    Config::DirectoryPool directories(Norvander::Event::MainLoop::instance());
    try
    {
        // Opening the port is part of construction, so a failure arrives as an exception. On
        // success the server is destroyed on return and the port is free again.
        Web::Server server(Norvander::Event::MainLoop::instance(), &console.application(),
                           *console.application().webpool(), config->web(), &directories, Web::Routes(),
                           &config->database());
        return "built";
    }
    catch (const std::runtime_error &error)
    {
        return error.what();
    }
}

TEST(Listeners, APortBelow1024NeedsRootAndAHeldPortFails)
{
    // Set up in the parent first, so that build() finds the console ready in the child instead of
    // creating it as nobody.
    Console::get();
    EXPECT_EQ(ApplicationTest::inChild([] { return build(80); }, "nobody"),
              "Port 80 for the internal webserver could not be opened: Kestrom must be started by root");

    int held = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    // sin_port is still 0 from the initialisation, so the kernel picks a free port at bind;
    // getsockname below reads back which one.
    inet_pton(AF_INET, "127.0.0.1", &where.sin_addr);
    socklen_t size = sizeof where;
    ASSERT_EQ(bind(held, reinterpret_cast<sockaddr *>(&where), sizeof where), 0);
    ASSERT_EQ(listen(held, 1), 0);
    ASSERT_EQ(getsockname(held, reinterpret_cast<sockaddr *>(&where), &size), 0);
    const uint16_t port = ntohs(where.sin_port);
    // The hint about root is missing here, unlike for port 80, since the port is taken and not
    // forbidden.
    EXPECT_EQ(build(port), "Port " + std::to_string(port) + " for the internal webserver could not be opened");
    close(held);
}

} // namespace
