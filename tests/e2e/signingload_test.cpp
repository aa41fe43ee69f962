/*
 * Records that bring their own DKIM keys, through the running program with one SMTP worker: a key is read once for
 * all the records that carry it (the program says so in its log, once per key, also for a key that fails), the
 * worker's receiving sessions are answered while it signs at full rate, and a live-log client that closes gets a
 * close frame back, however its last bytes meet the server's end.
 */
#include "e2e/harness.h"
#include "e2e/programsuite.h"
#include "e2e/smtpclient.h"
#include "fixtures/command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using E2e::Harness;
using E2e::Program;

namespace
{

const char *const token = "s1gning-l0ad";

/// Occurrences of `needle` in `text`.
size_t occurrences(const std::string &text, const std::string &needle)
{
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

/// The "dkim" member with a domain's key (or `key` in its place), signing as the domain's keys in DNS verify.
std::string dkim(const std::string &domain, const std::string &key)
{
    return R"(,"dkim":{"key":")" + E2e::escaped(key) + R"(","selector":")" + E2e::selector + R"(","domain":")" +
           domain + R"(","headers":["from","to","subject"],"canonicalization":"relaxed/relaxed"})";
}

/// `count` records from and to `domain`, each with the same "dkim" member.
std::vector<std::string> records(const std::string &domain, size_t count, const std::string &member,
                                 const std::string &tag)
{
    std::vector<std::string> made;
    for (size_t index = 0; index < count; ++index)
    {
        const std::string recipient = tag + std::to_string(index) + "@" + domain;
        const std::string mime = "From: s@" + domain + "\r\nTo: " + recipient + "\r\nSubject: " + tag +
                                 std::to_string(index) + "\r\n\r\na message of the signing load\r\n";
        made.push_back(R"({"envelope":"s@)" + domain + R"(","recipient":")" + recipient + R"(","mime":")" +
                       E2e::escaped(mime) + "\"" + member + "}");
    }
    return made;
}

/// dkimpy's verdict on a message as a sink dumped it (lines ending in LF), with the keys of the harness's DNS.
std::string verified(const std::string &message)
{
    std::string crlf;
    for (char c : message)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const std::string path = Harness::instance().dir + "/signingload.eml";
    Fixtures::writeFile(path, crlf);
    const std::string verdict =
        Fixtures::run("/usr/bin/python3 " + std::string(KESTROM_SOURCE_DIR) + "/tests/fixtures/e2e-dkim.py " + path);
    return verdict.substr(0, verdict.find('\n'));
}

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class SigningLoad : public E2e::ProgramSuite<SigningLoad>
{
protected:
    static void SetUpTestSuite()
    {
        // the default of one worker: its client sessions and its server sessions share one loop
        startProgram({E2e::tokenRow("signing", token)}, {"--smtp-threads=1", "--smtp-range=127.0.0.1/32",
                                                         "--smtp-hostname=mx.signing.test", "--rabbitmq-inbox=inbox"});
    }
};

TEST_F(SigningLoad, ARecordsKeyIsReadOnceAndAKeyThatFailsOnceToo)
{
    Harness &harness = Harness::instance();
    E2e::Sink &good = harness.sink(0);
    E2e::Sink &bad = harness.sink(1);
    good.clear();
    bad.clear();
    // one character of the body changed: the text no longer makes a key that passes its check
    std::string broken = harness.key("d2.test");
    ASSERT_NE(broken, "");
    const size_t middle = broken.size() / 2;
    broken[middle] = broken[middle] == 'A' ? 'B' : 'A';
    const size_t count = 150;
    std::vector<std::string> all = records("d1.test", count, dkim("d1.test", harness.key("d1.test")), "once");
    const auto failing = records("d2.test", count, dkim("d2.test", broken), "fails");
    all.insert(all.end(), failing.begin(), failing.end());
    harness.publish("outbox", all);
    ASSERT_TRUE(
        E2e::waitFor([&] { return good.transactions().size() >= count && bad.transactions().size() >= count; }, 180))
        << good.transactions().size() << " and " << bad.transactions().size() << " of " << count << "\n"
        << Program::output();

    const std::string output = Program::output();
    EXPECT_EQ(occurrences(output, "DKIM key of a record read for d1.test"), 1u) << output;
    EXPECT_EQ(occurrences(output, "Error for DKIM key of a record for d2.test"), 1u) << output;
    // every message of the good key is signed with it, the others go out unsigned
    size_t signedCopies = 0;
    for (const auto &[name, dump] : good.transactions())
        signedCopies += E2e::parse(dump).message.find("DKIM-Signature:") != std::string::npos;
    EXPECT_EQ(signedCopies, good.transactions().size());
    const E2e::Transaction first = E2e::parse(good.transactions().begin()->second);
    EXPECT_NE(first.message.find("d=d1.test"), std::string::npos) << first.message;
    EXPECT_EQ(verified(first.message), "pass");
    for (const auto &[name, dump] : bad.transactions())
        EXPECT_EQ(E2e::parse(dump).message.find("DKIM-Signature:"), std::string::npos) << name;
    good.clear();
    bad.clear();
}

TEST_F(SigningLoad, AReceivingSessionIsAnsweredWhileTheWorkerSigns)
{
    Harness &harness = Harness::instance();
    E2e::Sink &sink = harness.sink(2);
    sink.startCounting();
    const size_t count = 1500;
    // Published beside the sessions below, which start at once: on a busy machine the program can deliver nearly
    // as fast as the publisher puts them in, so that nothing would be left on its way once the publisher ended.
    const auto all = records("d3.test", count, dkim("d3.test", harness.key("d3.test")), "load");
    std::thread publisher([&] { harness.publish("outbox", all); });

    // while the worker delivers, a client of its server waits for each of its replies: the worst wait is measured
    // only while messages are still on their way, and a fresh session each time, greeting included
    std::vector<double> waits;
    std::string failed;
    auto timed = [&](const std::function<std::string()> &step, const char *expected)
    {
        const double asked = now();
        const std::string reply = step();
        const double wait = now() - asked;
        if (sink.counted() < count) waits.push_back(wait);
        if (reply.rfind(expected, 0) != 0 && failed.empty()) failed = reply;
    };
    while (sink.counted() < count && failed.empty())
    {
        E2e::SmtpClient client;
        timed([&] { return client.reply(60); }, "220 ");
        timed([&] { return client.command("EHLO load.test", 60); }, "250");
        for (int noop = 0; noop < 20; ++noop)
            timed([&] { return client.command("NOOP", 60); }, "250 ");
        client.command("QUIT");
    }
    publisher.join();
    EXPECT_EQ(failed, "");
    ASSERT_TRUE(E2e::waitFor([&] { return sink.counted() >= count; }, 300)) << sink.counted() << " of " << count;
    std::sort(waits.begin(), waits.end());
    ASSERT_GE(waits.size(), 20u) << "the delivery ended before the session could be measured";
    const double worst = waits.back(), tenth = waits[waits.size() * 9 / 10];
    printf("server session beside signing, %zu replies: worst wait %.3f s, 9 in 10 within %.3f s, median %.3f s\n",
           waits.size(), worst, tenth, waits[waits.size() / 2]);
    // a reply takes milliseconds; a worker that read every record's key again held most replies for a second
    EXPECT_LT(worst, 2.0);
    EXPECT_LT(tenth, 0.5);
    sink.clear();
    sink.start();
}

TEST_F(SigningLoad, ALiveLogClientsCloseIsAnsweredByACloseFrameEveryTime)
{
    // Each client of the live log reads slowly through a small receive buffer, so that the server's frames (pongs to
    // its pings here, attempts in the field) still wait in the server's socket when it closes; and it keeps sending
    // pongs meanwhile, as a client answering pings late does. The server must read on until the client ends: a close
    // with input unread resets the connection, which drops the close frame still waiting to go.
    const std::string script = Harness::instance().dir + "/closer.py";
    Fixtures::writeFile(script, R"(
import base64, os, select, socket, struct, sys, time
rounds, token = int(sys.argv[1]), sys.argv[2]
def frame(opcode, payload):
    mask = os.urandom(4)
    return bytes([0x80 | opcode, 0x80 | len(payload)]) + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
def closing(data):
    while len(data) >= 2:
        size, at = data[1] & 0x7f, 2
        if size == 126:
            if len(data) < 4:
                return None, data
            size, at = struct.unpack('!H', data[2:4])[0], 4
        if len(data) < at + size:
            return None, data
        opcode, payload, data = data[0] & 0x0f, data[at:at + size], data[at + size:]
        if opcode == 8:
            return 'close %d' % struct.unpack('!H', payload[:2])[0], data
    return None, data
outcomes = {}
for n in range(rounds):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 2048)
    s.connect(('127.0.0.1', 8485))
    s.sendall(('GET /log?domain=d4.test HTTP/1.1\r\nHost: 127.0.0.1:8485\r\nUpgrade: websocket\r\n'
               'Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n'
               'Authorization: Bearer %s\r\n\r\n' % (base64.b64encode(os.urandom(16)).decode(), token)).encode())
    head = b''
    while not head.endswith(b'\r\n\r\n'):
        more = s.recv(1)
        if not more:
            break
        head += more
    if not head.startswith(b'HTTP/1.1 101'):
        outcomes['refused'] = outcomes.get('refused', 0) + 1
        s.close()
        continue
    for i in range(150):
        s.sendall(frame(0x9, b'p' * 125))
    time.sleep(0.02)
    s.sendall(frame(0x8, struct.pack('!H', 1000)))
    data, outcome, deadline = b'', None, time.time() + 10
    try:
        while outcome is None and time.time() < deadline:
            s.sendall(frame(0xA, b'late'))
            if select.select([s], [], [], 0.001)[0]:
                more = s.recv(512)
                if not more:
                    outcome = 'no close frame'
                    break
                outcome, data = closing(data + more)
    except (ConnectionResetError, BrokenPipeError):
        outcome = 'reset'
    outcomes[outcome or 'no end'] = outcomes.get(outcome or 'no end', 0) + 1
    s.close()
print(' '.join('%s=%d' % item for item in sorted(outcomes.items())))
)");
    EXPECT_EQ(Fixtures::run("/usr/bin/python3 " + script + " 200 " + token), "close 1000=200\n");
    std::remove(script.c_str());
    // each stream is a request of the www log, by the token's name
    const std::string www = Harness::instance().dir + "/www.log";
    EXPECT_TRUE(E2e::waitFor(
        [&] { return occurrences(Fixtures::readFile(www), "] (signing) GET /log?domain=d4.test\n") == 200; }, 30))
        << occurrences(Fixtures::readFile(www), "GET /log?domain=d4.test");
}

} // namespace
