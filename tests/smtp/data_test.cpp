// The client's data phase through the whole write chain, read back from the wire (a scripted raw peer), from
// smtp-sink's dumps and from an aiosmtpd receiver that keeps the bytes it read; DKIM signatures checked by dkimpy;
// the message loaded on the worker, with its failures.
#include "dkim/cache.h"
#include "dkim/settingsdatabase.h"
#include "email/keyobjects.h"
#include "email/loader.h"
#include "fixtures/pythonserver.h"
#include "fixtures/smtpsinks.h"
#include "foundation/filter/child.h"
#include "foundation/filter/newlineconverter.h"
#include "foundation/filter/smtpencode.h"
#include "foundation/filter/string.h"
#include "network/recorder.h"
#include "smtp/clientharness.h"
#include "smtp/clientpeer.h"
#include "smtp/socket.h"
#include "storage/client.h"
#include "storage/fetchhandler.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <tuple>

namespace
{

using SmtpTest::joined;
using SmtpTest::RawPeer;
using SmtpTest::SmtpClient;

const char address[] = "127.0.57.1";
constexpr uint16_t rawPort = 2525;
constexpr uint16_t sinkPort = 2701;
constexpr uint16_t keeperPort = 2702;

const auto *const sinks = static_cast<Fixtures::SmtpSinks *>(
    ::testing::AddGlobalTestEnvironment(new Fixtures::SmtpSinks(address, {{sinkPort, {}}})));

/// The aiosmtpd receiver that keeps what it read, one numbered file per message.
class Keeper : public ::testing::Environment
{
public:
    void SetUp() override
    {
        char directory[] = "/tmp/kestrom-smtp-keeper-XXXXXX";
        if (mkdtemp(directory) == nullptr) throw std::runtime_error("mkdtemp failed");
        _directory = directory;
        _pid = Fixtures::startPython(KESTROM_SOURCE_DIR "/tests/fixtures/smtprawpeer.py",
                                     {address, std::to_string(keeperPort), _directory},
                                     "smtprawpeer.py did not start (python3-aiosmtpd?)");
    }
    void TearDown() override
    {
        Fixtures::stopPython(_pid);
        if (!_directory.empty()) std::filesystem::remove_all(_directory);
    }

    /// The messages kept so far.
    int count() const
    {
        int n = 0;
        while (std::filesystem::exists(_directory + "/" + std::to_string(n + 1) + ".mail"))
            ++n;
        return n;
    }

    /// The data of the n-th message and its MAIL FROM parameters; empty when it does not come within two seconds.
    std::pair<std::string, std::string> message(int n) const
    {
        std::string base = _directory + "/" + std::to_string(n);
        for (int attempt = 0; attempt < 200 && !std::filesystem::exists(base + ".mail"); ++attempt)
            usleep(10000);
        return {slurp(base + ".eml"), slurp(base + ".mail")};
    }

    static std::string slurp(const std::string &path)
    {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), {}};
    }

private:
    std::string _directory;
    pid_t _pid = -1;
};

Keeper *const keeper = static_cast<Keeper *>(::testing::AddGlobalTestEnvironment(new Keeper));

const std::string header =
    "From: s@example.org\r\nTo: r@example.org\r\nMessage-ID: <t@example.org>\r\nSubject: t\r\n\r\n";

/// The sink's dump of the one message sent since the directory was emptied: the message after the sink's own
/// header lines, with LF line ends. The sink closes its dump after the session, so it is read until it holds `tail`.
std::string sinkDump(const std::string &tail)
{
    std::string dumped;
    for (int attempt = 0; attempt < 200 && dumped.find(tail) == std::string::npos; ++attempt)
    {
        if (attempt > 0) usleep(10000);
        for (const auto &entry : std::filesystem::directory_iterator(sinks->dumpDirectory(sinkPort)))
            dumped = Keeper::slurp(entry.path());
    }
    return dumped;
}

void emptySink()
{
    for (const auto &entry : std::filesystem::directory_iterator(sinks->dumpDirectory(sinkPort)))
        std::filesystem::remove(entry.path());
}

std::string lf(std::string text)
{
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;)
        text.erase(at, 1);
    return text;
}

/// dkimpy's verdict on every signature of the message (LF line ends are read as CR LF), one word a line.
std::string dkimpy(const std::string &message)
{
    std::string crlf;
    for (char c : message)
    {
        if (c == '\n' && (crlf.empty() || crlf.back() != '\r')) crlf += '\r';
        crlf += c;
    }
    Child::Output output = Child::run({"/usr/bin/python3", KESTROM_SOURCE_DIR "/tests/smtp/dkimverify.py",
                                       KESTROM_VECTORS_DIR "/dkimpy-testdata/test.txt"},
                                      crlf);
    if (output.status != 0) throw std::runtime_error("dkimverify.py failed (python3-dkim?): " + output.text);
    return output.text;
}

std::vector<std::string> at(uint16_t port)
{
    return {"--smtp-sink-ip=" + std::string(address), "--smtp-sink-port=" + std::to_string(port)};
}

class SmtpData : public SmtpClient
{
protected:
    /// Sends `text` to the raw peer, which reads exactly the bytes of `data` after the DATA line; the data it got.
    std::string wire(const std::string &data, std::string &calls)
    {
        RawPeer peer(address, rawPort,
                     {"<220 raw.example.org\r\n", ">", "<250-raw.example.org\r\n250-8BITMIME\r\n250 PIPELINING\r\n",
                      ">", ">", ">", "<250 ok\r\n250 ok\r\n354 go\r\n", "#" + std::to_string(data.size()),
                      "<250 2.0.0 queued\r\n", "."});
        calls = run(at(rawPort));
        const auto &received = peer.received();
        return received.size() > 4 ? received[4] : "";
    }
};

// Every row goes to the wire, to smtp-sink and to aiosmtpd: the wire shows the dots doubled and the end line, the
// receivers show that the data ended exactly there.
TEST_F(SmtpData, EndLinesThroughTheWholeChain)
{
    struct Case
    {
        const char *what;
        std::string body, onWire, received;
    };
    const Case cases[] = {
        {"a leading dot", ".lead\r\nx\r\n", "..lead\r\nx\r\n.\r\n", ".lead\r\nx\r\n"},
        {"a line of one dot", "a\r\n.\r\nb\r\n", "a\r\n..\r\nb\r\n.\r\n", "a\r\n.\r\nb\r\n"},
        {"no final line feed", "a\r\nb", "a\r\nb\r\n.\r\n", "a\r\nb\r\n"},
        {"a final line feed", "a\r\nb\r\n", "a\r\nb\r\n.\r\n", "a\r\nb\r\n"},
        {"bare LF around a dot", "a\n.\nb\n", "a\r\n..\r\nb\r\n.\r\n", "a\r\n.\r\nb\r\n"},
        {"bare CR around a dot", "a\r.\rb\r", "a\r\n..\r\nb\r\n.\r\n", "a\r\n.\r\nb\r\n"},
        {"a dot after a bare CR at the end", "a\r.", "a\r\n..\r\n.\r\n", "a\r\n.\r\n"},
        {"a header and no body: no line is added", "", ".\r\n", ""},
    };
    for (const auto &c : cases)
    {
        text = header + c.body;
        int kept = keeper->count();
        std::string calls;
        EXPECT_EQ(wire(header + c.onWire, calls), header + c.onWire) << c.what;
        EXPECT_EQ(calls, "connected | delivered 250 | reusable | closed") << c.what;

        emptySink();
        EXPECT_EQ(run(at(sinkPort)), "connected | delivered 250 | reusable | closed") << c.what;
        std::string dumped = sinkDump(lf(c.received) + "\n");
        EXPECT_NE(dumped.find(lf(header + c.received) + "\n"), std::string::npos) << c.what << "\n" << dumped;

        EXPECT_EQ(run(at(keeperPort)), "connected | delivered 250 | reusable | closed") << c.what;
        EXPECT_EQ(keeper->message(kept + 1).first, header + c.received) << c.what;
    }
}

struct Rows : DkimTest::SettingsDatabase
{
    void TestBody() override {}
    std::shared_ptr<const DKIM::Settings> make()
    {
        SetUp();
        key(1, "example.org");
        pattern(1, "", "global");
        return load();
    }
};

// With no keys the server's 8BITMIME lets 8-bit parts pass; a key of the settings or of the record makes the
// message seven-bit before it is signed, and the signature holds over what the receivers got.
TEST_F(SmtpData, CapabilitiesAndSigningKeys)
{
    const std::string eightbit = "From: s@example.org\r\nTo: r@example.org\r\nMessage-ID: <k@example.org>\r\n"
                                 "Subject: k\r\nContent-Type: text/plain; charset=utf-8\r\n"
                                 "Content-Transfer-Encoding: 8bit\r\n\r\nGr\xc3\xbc\xc3\x9f"
                                 "e\r\n.\r\nline\r\n";
    auto highBytes = [](const std::string &data)
    { return std::any_of(data.begin(), data.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }); };

    text = eightbit;
    int kept = keeper->count();
    ASSERT_EQ(run(at(keeperPort)), "connected | delivered 250 | reusable | closed");
    auto [data, mail] = keeper->message(kept + 1);
    EXPECT_EQ(data, eightbit);
    EXPECT_NE(mail.find("BODY=8BITMIME"), std::string::npos) << mail;

    Rows rows;
    auto settings = rows.make();
    DKIM::Cache cache;
    cache = settings.get();
    struct Case
    {
        const char *what;
        bool settings;
        const char *record;
    };
    Norvander::JSON::Value record =
        Norvander::JSON::parse(R"({"envelope":"s@example.org","recipient":"r@example.org"})");
    record.set("dkim", EmailTest::keyObject("s2", DkimTest::pem()));
    std::string withKey = record.str();
    const Case cases[] = {
        {"a key of the settings", true, R"({"envelope":"s@example.org","recipient":"r@example.org"})"},
        {"a key in the record's dkim member", false, withKey.c_str()},
    };
    // Bare line ends become CR LF after the serialiser: the signature must hold over what the receiver reads.
    text = eightbit + "bare\r.\rends\n.\nline\r\n";
    for (const auto &c : cases)
    {
        keys = c.settings ? &cache : nullptr;
        emptySink();
        ASSERT_EQ(run(at(sinkPort), c.record), "connected | delivered 250 | reusable | closed") << c.what;
        std::string dumped = sinkDump("\nline\n");
        EXPECT_FALSE(highBytes(dumped)) << c.what << "\n" << dumped;
        EXPECT_EQ(dkimpy(dumped), "True\n") << c.what << "\n" << dumped;

        kept = keeper->count();
        ASSERT_EQ(run(at(keeperPort), c.record), "connected | delivered 250 | reusable | closed") << c.what;
        auto [signedData, signedMail] = keeper->message(kept + 1);
        EXPECT_FALSE(highBytes(signedData)) << c.what;
        EXPECT_NE(signedData.find("DKIM-Signature:"), std::string::npos) << c.what << "\n" << signedData;
        EXPECT_EQ(dkimpy(signedData), "True\n") << c.what << "\n" << signedData;
    }
    keys = nullptr;
}

/// A message store whose fetch is answered on a later loop pass: with a reschedule, or only after the pipe let
/// the client go (the loader must then call nobody).
class Store : public Storage::Client
{
public:
    enum class Answer
    {
        Reschedule,
        AfterDestruction,
    };

    Store(Answer answer, SmtpTest::Recorder *const *current, const std::string *text)
        : Storage::Client(&_unused, nullptr), _answer(answer), _current(current), _text(text)
    {
    }

    bool fetch(const char *, Storage::FetchHandler *handler) override
    {
        _handler = handler;
        _timer = std::make_unique<Norvander::Event::TimerWatcher>(
            static_cast<Email::Loader *>(handler)->context()->loop(), 0, 0, &_reply);
        return true;
    }

private:
    void answer()
    {
        _timer.reset();
        if (_answer == Answer::Reschedule) return _handler->onReschedule(30);
        // The pipe drops the client from a call of its own, then the body arrives.
        (*_current)->destroy();
        _handler->onFetched(std::string(*_text));
    }

    struct Reply : Norvander::Event::TimerHandler
    {
        explicit Reply(Store *store) : store(store) {}
        void onExpired() override { store->answer(); }
        Store *store;
    } _reply{this};

    Norvander::Event::ThreadLoop _unused;
    Answer _answer;
    SmtpTest::Recorder *const *_current;
    const std::string *_text;
    Storage::FetchHandler *_handler = nullptr;
    std::unique_ptr<Norvander::Event::TimerWatcher> _timer;
};

// A message whose MIME is not held is loaded on the worker (no time-out meanwhile). A load that fails or must wait
// ends the connection without QUIT, which the server would take as data; a client dropped during the load is
// never called back.
TEST_F(SmtpData, LoadingTheMessage)
{
    held = false;
    const std::string body = header + "loaded\r\n";
    Norvander::JSON::Value record =
        Norvander::JSON::parse(R"({"envelope":"s@example.org","recipient":"r@example.org"})");
    record.set("mime", Norvander::JSON::Value(body));
    std::string loaded = record.str();
    int kept = keeper->count();
    EXPECT_EQ(run(at(keeperPort), loaded.c_str()), "connected | delivered 250 | reusable | closed");
    EXPECT_EQ(keeper->message(kept + 1).first, body);

    struct Case
    {
        const char *what;
        const char *record;
        std::optional<Store::Answer> answer;
        std::string calls;
    };
    const std::string missing = "connected | error personalize " +
                                std::to_string(static_cast<int>(Result::Internal::MissingBodyJson)) + " | lost";
    const Case cases[] = {
        {"no body and no key", R"({"envelope":"s@example.org","recipient":"r@example.org"})", {}, missing},
        {"the store asks for later", R"({"envelope":"s@example.org","recipient":"r@example.org","key":"k1"})",
         Store::Answer::Reschedule, "connected | reschedule 30 | lost"},
        {"the client goes during the load", R"({"envelope":"s@example.org","recipient":"r@example.org","key":"k1"})",
         Store::Answer::AfterDestruction, "connected | destroyed"},
    };
    for (const auto &c : cases)
    {
        std::unique_ptr<Store> scripted;
        if (c.answer) scripted = std::make_unique<Store>(*c.answer, &current, &body);
        store = scripted.get();
        RawPeer peer(address, rawPort,
                     {"<220 raw.example.org\r\n", ">", "<250-raw.example.org\r\n250 PIPELINING\r\n", ">", ">", ">",
                      "<250 ok\r\n250 ok\r\n354 go\r\n", "."});
        EXPECT_EQ(run(at(rawPort), c.record), c.calls) << c.what;
        EXPECT_EQ(peer.received().back(), "DATA") << c.what;
        store = nullptr;
    }
}

// The wire form in one pass against the line-end conversion and dot-stuffing it does at once, over data made of
// text, dots, CRs and LFs cut at random places: pieces that stay valid and pieces that do not, short ones and ones
// past the threshold (sent where they lie), read back from the connection.
TEST(SmtpSocket, WireFormEqualsLineEndsThenDotStuffingForAnyCut)
{
    Testing::Loop loop;
    Testing::Server server{&loop};
    Testing::Recorder client;
    Norvander::Network::TcpSocket socket(&loop, &client);
    ASSERT_TRUE(Testing::connectTo(loop, socket, client, server));
    const Testing::Recorder &peer = server.peers.back().recorder;
    std::mt19937 random(119);
    const char alphabet[] = "ab.\r\n";
    std::string buffer, sent;
    for (int round = 0; round < 400; ++round)
    {
        size_t length = round % 16 == 0 ? 2 * Smtp::Socket::threshold + random() % 6000 : random() % 120;
        std::string data;
        for (size_t i = 0; i < length; ++i)
            data += random() % 3 == 0 ? alphabet[random() % 5] : 'x';
        std::vector<std::pair<size_t, bool>> cuts;
        for (size_t at = 0; at < length;)
        {
            size_t piece = std::min<size_t>(length - at, 1 + random() % (round % 16 == 0 ? 5000 : 12));
            cuts.emplace_back(piece, random() % 2 == 0);
            at += piece;
        }
        std::string expected;
        {
            Norvander::Filter::String sink(&expected);
            Norvander::Filter::SMTPEncode encode(&sink);
            Norvander::Filter::NewlineConverter newlines(&encode, "\r\n", 2, 0);
            size_t at = 0;
            for (auto [piece, stable] : cuts)
            {
                newlines.append(data.data() + at, piece, stable);
                at += piece;
            }
        }
        {
            Smtp::Socket wire(&socket, buffer);
            size_t at = 0;
            for (auto [piece, stable] : cuts)
            {
                // a piece that does not stay valid is gone once the call returns
                std::string scratch = data.substr(at, piece);
                wire.append(stable ? data.data() + at : scratch.data(), piece, stable);
                if (!stable) scratch.assign(piece, '#');
                at += piece;
            }
            wire.end();
            EXPECT_EQ(wire.bytes(), expected.size());
        }
        sent += expected;
        ASSERT_TRUE(loop.runUntil([&] { return peer.data.size() >= sent.size(); })) << round;
        ASSERT_EQ(peer.data, sent) << "round " << round << ": " << data;
    }
}

} // namespace
