// Downloads of the attempt log: raw WebSocket clients on "/logfile", paging backwards through rotated files.
#include "console.h"
#include "helpers.h"
#include "records.h"

#include "httpd/variables.h"
#include "log/downloader.h"

#include <dirent.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

namespace
{

using LogTest::attempt;
using LogTest::Client;
using LogTest::eventually;

// Checks how a file name yields its rotation number and how a set of names is put in order by it;
// -1 stands for a name without a usable number.
TEST(DownloadNames, RotationNumbers)
{
    struct Case
    {
        const char *name;
        int number;
    };
    // One separator follows the base name and the rest is read as a signed number: "B-12" gives
    // 12, while the second minus in "B--4" is a sign and gives -4. Digits too large for an int
    // give -1, yet INT32_MIN itself still fits.
    const Case cases[] = {
        {"B", 0},     {"B.3", 3},    {"B-12", 12},
        {"B_7", 7},   {"B.2.gz", 2}, {"B--4", -4},
        {"B.gz", -1}, {"A.1", -1},   {"", -1},
        {"B.", -1},   {"B. 5", 5},   {"B.99999999999", -1},
        {"BB", -1},   {"B+3", 3},    {"B.-2147483648", INT32_MIN},
    };
    for (const auto &one : cases)
        EXPECT_EQ(Log::extract(one.name, "B"), one.number) << one.name;

    using Names = std::vector<std::string>;
    // By bytes "B.10" would come before "B.2"; by number it is the oldest and comes last.
    EXPECT_EQ(Log::rotation({"B.10", "B", "B.2", "B.1"}, "B"), (Names{"B", "B.1", "B.2", "B.10"})) << "by number";
    EXPECT_EQ(Log::rotation({"B.gz", "B.1", "B", "B.old"}, "B"), (Names{"B", "B.1", "B.gz", "B.old"}))
        << "names without a number by their bytes";
    // No order of these three agrees with the test (9 < 10 by number, then by bytes 10 < 5000... < 9): still an
    // order, and no name lost.
    Names odd = Log::rotation({"B.10", "B.9", "B.5000000000000"}, "B");
    // Sorted by bytes first, so the check rests only on which names came back, not on the order
    // chosen.
    std::sort(odd.begin(), odd.end());
    EXPECT_EQ(odd, (Names{"B.10", "B.5000000000000", "B.9"}));
}

// Each test writes its files, calls start(), and only then connects clients, because the log is
// built over files that are already there.
class DownloadTest : public ::testing::Test
{
protected:
    void SetUp() override { std::filesystem::create_directory(dir); }
    void TearDown() override
    {
        // Runs after the test body, so its local clients are gone; the streams must have ended
        // before the members are destroyed, as the console's destructor waits only a limited time.
        EXPECT_TRUE(eventually([&] { return console.connections() == 0; }));
    }

    std::string file(const std::string &name) const { return dir + "/" + name; }
    /// A record file of those descriptions, oldest first; "|" starts a new split, "-" is an attempt that fails.
    void write(const std::string &name, const std::vector<std::string> &descriptions)
    {
        LogTest::SplitFile out(file(name));
        for (const auto &description : descriptions)
            if (description == "|")
                out.split();
            else if (description == "-")
                out << attempt("failed", "bounced");
            else
                out << description;
    }
    /// B with the attempts a0, a1, ... in larger splits.
    void numbered(int count)
    {
        Ferrolyn::Output out(file("B").c_str(), Ferrolyn::Settings(1 << 20, 1 << 16));
        // The highest number is written last and is therefore the newest: a download begins with
        // a999 when count is 1000.
        for (int i = 0; i < count; ++i)
            out << attempt("a" + std::to_string(i));
    }
    /// The attempt log over dir/B, built once its files are there.
    void start()
    {
        attempts.emplace(setup.files, file("B").c_str(), nullptr, setup.config->rabbit().log().format(), "");
        // The route uses this pointer without a check, so it has to be set before the first client
        // connects.
        console.attempts = &*attempts;
    }
    /// The descriptions of up to `most` messages; stops early at the server's close.
    static std::vector<std::string> receive(Client &client, size_t most = SIZE_MAX)
    {
        std::vector<std::string> found;
        // The size is tested before reading, so a full list returns without waiting for one more
        // message.
        while (found.size() < most)
        {
            const auto message = client.message();
            // Also true when no frame came in time, so a missing message gives a shorter list and
            // the caller's comparison fails.
            if (client.closed) break;
            found.push_back(Norvander::JSON::parse(message.text.c_str())["description"].str());
        }
        return found;
    }
    /// Whether the server started its close with a frame without status (then answered, and the stream ends).
    static bool closedPlainly(Client &client)
    {
        // A data message arriving here leaves `closed` false, so this also fails when the server
        // sends more attempts instead of closing.
        if (!client.closed) client.message(5);
        if (!client.closed || !client.closing.empty()) return false;
        client.close();
        return client.ends();
    }

    using Names = std::vector<std::string>;
    // The order of these members matters: dir is made from setup, and attempts, declared last, is
    // destroyed first, while the console's server thread is still running.
    LogTest::Setup setup;
    const std::string dir = setup.path("logs");
    LogTest::Console console;
    std::optional<Log::Attempts> attempts;
};

TEST_F(DownloadTest, StitchesOlderFilesSkippingThoseWithoutMatches)
{
    write("B", {"b1", "|", "b2"});
    write("B.1", {"-", "-"});
    write("B.2", {"c1", "c2"});
    write("B.10", {"d1"});
    // It has no number and so sorts after B.10; the close following d1 shows that such a file ends
    // up adding nothing.
    std::ofstream(file("B.gz")) << "not a record file";
    write("Other", {"o1"});
    start();

    Client client(console.port(), "/logfile?stitch=yes&results=accepted");
    // Three crosses a file boundary: two attempts come from B and one from B.2, which leaves c1
    // for the next request.
    client.text("3");
    EXPECT_EQ(receive(client, 3), (Names{"b2", "b1", "c2"})) << "B, then B.2; B.1 has no match";
    // The answer to the ping comes after the request has been handled, so a surplus attempt sent
    // before it would be found in `early`.
    ASSERT_TRUE(client.roundtrip());
    EXPECT_TRUE(client.early.empty()) << "no more than asked for";
    client.text("10");
    EXPECT_EQ(receive(client), (Names{"c1", "d1"})) << "B.10 is older than B.2";
    EXPECT_TRUE(closedPlainly(client));

    Client plain(console.port(), "/logfile?results=accepted");
    plain.text("10");
    EXPECT_EQ(receive(plain), (Names{"b2", "b1"})) << "without stitch only the log itself";
    EXPECT_TRUE(closedPlainly(plain));
}

TEST_F(DownloadTest, ANameReadsThatFileAndOlderOnes)
{
    write("B", {"b1"});
    write("B.1", {"x1"});
    write("B.2", {"y1"});
    start();

    Client named(console.port(), "/logfile?name=B.1&stitch=1");
    named.text("10");
    EXPECT_EQ(receive(named), (Names{"x1", "y1"})) << "never B";
    EXPECT_TRUE(closedPlainly(named));

    // Decoded, these are "../B.1", "/etc/passwd", ".." and a name with a zero byte inside. Getting
    // b1 and not x1 shows that the name was not used.
    for (const char *query :
         {"/logfile?name=..%2FB.1", "/logfile?name=%2Fetc%2Fpasswd", "/logfile?name=..", "/logfile?name=B.1%00x"})
    {
        Client other(console.port(), query);
        other.text("10");
        EXPECT_EQ(receive(other), Names{"b1"}) << query << ": a name with a directory part reads the log itself";
        EXPECT_TRUE(closedPlainly(other));
    }
}

TEST_F(DownloadTest, RequestsAreCounts)
{
    write("B", {"r1", "r2", "r3", "r4", "r5"});
    start();

    Client client(console.port(), "/logfile");
    // None of these gives a positive count, so the download stays open and idle.
    for (const char *nothing : {"0", "junk", "-3", ""})
        client.text(nothing);
    ASSERT_TRUE(client.roundtrip());
    EXPECT_TRUE(client.early.empty()) << "nothing sent";
    // The leading number counts and the text after it is ignored.
    client.text("2 please");
    EXPECT_EQ(receive(client, 2), (Names{"r5", "r4"}));
    client.text("5");
    EXPECT_EQ(receive(client), (Names{"r3", "r2", "r1"}));
    EXPECT_TRUE(closedPlainly(client)) << "the close follows the last attempt at once";
}

TEST_F(DownloadTest, LargeRequestsGoOutWholeAndAddUp)
{
    numbered(1000);
    start();
    Client client(console.port(), "/logfile");
    // Sent in slices, each once the socket has sent the one before; a second request joins the first.
    client.text("600");
    // Sent before anything is read, so the two counts have to add up to 900 rather than one
    // replacing the other.
    client.text("300");
    const Names got = receive(client, 900);
    ASSERT_EQ(got.size(), 900u);
    // Newest first: index 0 is a999 and index 899 is a100, leaving a99 to a0 for the last request.
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], "a" + std::to_string(999 - i)) << i;
    ASSERT_TRUE(client.roundtrip());
    EXPECT_TRUE(client.early.empty()) << "nothing beyond the two requests";
    client.text("2147483647");
    EXPECT_EQ(receive(client).size(), 100u);
    EXPECT_TRUE(closedPlainly(client));
}

TEST_F(DownloadTest, ClosesAtOnceWithoutAnythingToRead)
{
    write("B", {"-", "-"});
    write("B.1", {"m1"});
    start();
    {
        // No count is sent: the close has to come without a request, and m1 in the older file does
        // not hold it back.
        Client client(console.port(), "/logfile?stitch=yes&results=accepted");
        EXPECT_TRUE(closedPlainly(client)) << "no match in the file: closed also with stitch";
    }
    {
        Client client(console.port(), "/logfile?name=missing");
        EXPECT_TRUE(closedPlainly(client)) << "a file that is not there";
    }
    {
        Log::Attempts none(setup.files, nullptr, file("B.txt").c_str(), setup.config->rabbit().log().format(), "");
        console.attempts = &none;
        {
            // the server waits for the client's end of the connection after the close handshake
            Client client(console.port(), "/logfile?stitch=yes");
            EXPECT_TRUE(closedPlainly(client)) << "no record file configured";
        }
        // `none` is local to this block, so the console is pointed back at the fixture's log, and
        // the wait lets the download end before `none` is destroyed.
        console.attempts = &*attempts;
        ASSERT_TRUE(eventually([&] { return none.downloads() == 0; }));
    }
    {
        // The directory is gone when the download looks for older files.
        Client client(console.port(), "/logfile?name=B.1&stitch=yes");
        // The rename must come after the file was opened: an open file stays readable when its
        // directory moves, so m1 still arrives and only the search for older files fails.
        ASSERT_TRUE(client.roundtrip()) << "the file is open";
        std::filesystem::rename(dir, dir + ".moved");
        client.text("5");
        EXPECT_EQ(receive(client), Names{"m1"});
        EXPECT_TRUE(closedPlainly(client));
    }
}

TEST_F(DownloadTest, CancelStopsAfterTheAttemptBeingSent)
{
    numbered(10000);
    start();
    Client client(console.port(), "/logfile");
    // Far more than the 10000 attempts there are, so the count cannot be what stops the download.
    client.text("1000000");
    const auto first = client.message();
    ASSERT_FALSE(client.closed);
    EXPECT_EQ(Norvander::JSON::parse(first.text.c_str())["description"].str(), "a9999");

    bool named = false;
    // Linux lists each thread of the process here, with its name in "comm".
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task"))
        named = named || LogTest::lines(task.path().string() + "/comm") == Names{"logreader"};
    EXPECT_TRUE(named) << "the download's thread";

    // The server thread fills this list when it accepts the stream; a message has already arrived,
    // so the entry is there.
    ASSERT_EQ(console.downloads.size(), 1u);
    console.downloads.front()->cancel();
    size_t more = 0;
    // Messages sent before the cancel took effect still arrive, so they are read up to the close.
    for (;;)
    {
        const auto message = client.message();
        if (client.closed) break;
        ASSERT_TRUE(Norvander::JSON::parse(message.text.c_str())["description"].str().rfind('a', 0) == 0)
            << "every message is whole";
        ++more;
    }
    // After the first message 9999 remain; fewer means that the cancel cut the download short.
    EXPECT_LT(more, 9999u) << "stopped in the middle";
    EXPECT_TRUE(closedPlainly(client));
}

TEST_F(DownloadTest, DestroyingTheLogEndsItsDownloads)
{
    write("B", {"m1", "m2", "m3"});
    start();
    Client client(console.port(), "/logfile");
    // One of three, so the download is still open and waiting for a request when the log is
    // destroyed.
    client.text("1");
    ASSERT_EQ(receive(client, 1), Names{"m3"});
    attempts->downloader(Norvander::Httpd::Variables(), nullptr);
    EXPECT_EQ(attempts->downloads(), 2u) << "one running, one that never connected";

    bool closed = false;
    // Runs beside reset(), so the client can answer the close frame while the log is being
    // destroyed; `closed` is read only after the join.
    std::thread peer([&] { closed = closedPlainly(client); });
    // The console keeps the old address from here on, so no further client may connect in this
    // test.
    attempts.reset();
    peer.join();
    EXPECT_TRUE(closed) << "the running download was cancelled and closed";
}

} // namespace
