/*
 * What one received message costs the running program: each row sends one message over SMTP to a program with
 * every check on (spf, dkim, dmarc, arc), report recognition on and one SMTP worker, after resetting the program's
 * peak resident size (/proc/<pid>/clear_refs), and reads how far VmHWM rose above the resident size it started
 * from. A row that names a refusal must get it before the 250, so the message stays the sender's; every other
 * message is held in at most four times its size plus 16 MB (a report: twice the text it inflates to plus 16 MB)
 * and its record, read back by a strict JSON reader, carries the whole text.
 *
 * The messages are built here, at the sizes that show the cost of each shape. Under the sanitisers the program runs
 * without ASan's quarantine of freed memory, which would otherwise count every freed copy as held; the redzones
 * and the allocator's own books stay, and a sanitised program gets a margin for them: a tenth for a message held
 * in large blocks, a half for one read into many small objects. Each row has a program of its own, since an
 * allocator keeps what an earlier message freed. KESTROM_E2E_PROGRAM runs the table against a release build
 * instead, for the figures without that allowance.
 */
#include "e2e/harness.h"
#include "e2e/smtpclient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using E2e::Harness;
using E2e::Program;
using Norvander::JSON::Value;

constexpr long megabyte = 1024 * 1024;

/// Sets VmHWM back to the resident size of the moment.
bool resetPeak(pid_t pid)
{
    std::ofstream refs("/proc/" + std::to_string(pid) + "/clear_refs");
    refs << "5";
    refs.flush();
    return refs.good();
}

/// A header with the envelope's addresses, then `fields`, then the body.
std::string message(const std::string &fields, const std::string &body)
{
    return "From: s@src.test\r\nTo: r@d1.test\r\nMessage-ID: <memory@src.test>\r\n" + fields + "\r\n" + body;
}

/// Lines of 76 letters up to about `size` bytes.
std::string text(size_t size)
{
    const std::string line = std::string(76, 'x') + "\r\n";
    std::string result;
    result.reserve(size + line.size());
    while (result.size() < size)
        result += line;
    return result;
}

std::string manyFields(size_t count)
{
    std::string fields;
    fields.reserve(count * 8);
    for (size_t i = 0; i < count; ++i)
        fields += "X: yy\r\n";
    return message("Subject: fields\r\n" + fields, "body\r\n");
}

std::string manyParts(size_t count)
{
    std::string body;
    body.reserve(count * 40);
    for (size_t i = 0; i < count; ++i)
        body += "--b\r\nContent-Type: text/plain\r\n\r\nx\r\n";
    body += "--b--\r\n";
    return message("Subject: parts\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n", body);
}

std::string deliveryStatus(size_t blocks)
{
    std::string status = "Reporting-MTA: dns; mx.d1.test\r\nArrival-Date: Mon, 1 Jan 2024 00:00:00 +0000\r\n\r\n";
    status.reserve(blocks * 130);
    for (size_t i = 0; i < blocks; ++i)
        status += "Final-Recipient: rfc822; recipient" + std::to_string(i) +
                  "@d1.test\r\nAction: failed\r\nStatus: 5.1.1\r\nDiagnostic-Code: smtp; 550 no such user\r\n\r\n";
    return message("Subject: Undelivered Mail\r\nMIME-Version: 1.0\r\n"
                   "Content-Type: multipart/report; report-type=delivery-status; boundary=b\r\n",
                   "--b\r\nContent-Type: text/plain\r\n\r\nNot delivered.\r\n--b\r\n"
                   "Content-Type: message/delivery-status\r\n\r\n" +
                       status + "--b--\r\n");
}

std::string signedBody(size_t size)
{
    return message("Subject: signed\r\nDKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed; d=d1.test; s=e2e;\r\n"
                   " h=from:to:subject; bh=47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=;\r\n"
                   " b=dGhpcyBpcyBubyBzaWduYXR1cmU=\r\n",
                   text(size));
}

std::string feedbackReport(size_t size)
{
    return message("Subject: complaint\r\nMIME-Version: 1.0\r\n"
                   "Content-Type: multipart/report; report-type=feedback-report; boundary=b\r\n",
                   "--b\r\nContent-Type: text/plain\r\n\r\nA complaint.\r\n--b\r\n"
                   "Content-Type: message/feedback-report\r\n\r\nFeedback-Type: abuse\r\nUser-Agent: e2e/1.0\r\n"
                   "Version: 1\r\n\r\n--b\r\nContent-Type: message/rfc822\r\n\r\n" +
                       message("Subject: the complained message\r\n", text(size)) + "--b--\r\n");
}

std::string foldedField(size_t size)
{
    std::string field = "Subject: folded";
    field.reserve(size + 100);
    while (field.size() < size)
        field += "\r\n " + std::string(76, 'x');
    return message(field + "\r\n", "body\r\n");
}

/// A DMARC aggregate report of `records` records, zipped by python3's zipfile into `path`; the XML's size.
size_t dmarcArchive(const std::string &path, size_t records)
{
    const std::string script =
        "import sys, zipfile\n"
        "head = b'<?xml version=\"1.0\"?><feedback><report_metadata><org_name>d1.test</org_name>"
        "<email>r@d1.test</email><report_id>1</report_id><date_range><begin>1700000000</begin>"
        "<end>1700086400</end></date_range></report_metadata><policy_published><domain>src.test</domain>"
        "<p>none</p></policy_published>'\n"
        "record = b'<record><row><source_ip>192.0.2.1</source_ip><count>1</count><policy_evaluated>"
        "<disposition>none</disposition><dkim>fail</dkim><spf>pass</spf></policy_evaluated></row>"
        "<identifiers><header_from>src.test</header_from></identifiers><auth_results><spf><domain>src.test"
        "</domain><result>pass</result></spf></auth_results></record>'\n"
        "xml = head + record * int(sys.argv[2]) + b'</feedback>'\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as archive:\n"
        "    archive.writestr('d1.test!src.test!1700000000!1700086400.xml', xml)\n"
        "print(len(xml))\n";
    const std::string file = path + ".py";
    Fixtures::writeFile(file, script);
    const std::string size = Fixtures::run("/usr/bin/python3 " + file + " " + path + " " + std::to_string(records));
    return size.empty() ? 0 : std::stoul(size);
}

std::string base64(const std::string &data)
{
    static const char *const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string result;
    for (size_t at = 0; at < data.size(); at += 3)
    {
        uint32_t group = uint32_t(static_cast<unsigned char>(data[at])) << 16;
        if (at + 1 < data.size()) group |= uint32_t(static_cast<unsigned char>(data[at + 1])) << 8;
        if (at + 2 < data.size()) group |= uint32_t(static_cast<unsigned char>(data[at + 2]));
        result += alphabet[(group >> 18) & 63];
        result += alphabet[(group >> 12) & 63];
        result += at + 1 < data.size() ? alphabet[(group >> 6) & 63] : '=';
        result += at + 2 < data.size() ? alphabet[group & 63] : '=';
        if (at % 57 == 54) result += "\r\n";
    }
    return result + "\r\n";
}

std::string dmarcReport(const std::string &archive)
{
    return message("Subject: Report Domain: src.test Submitter: d1.test\r\nMIME-Version: 1.0\r\n"
                   "Content-Type: multipart/mixed; boundary=b\r\n",
                   "--b\r\nContent-Type: text/plain\r\n\r\nThe report.\r\n--b\r\n"
                   "Content-Type: application/zip; name=\"d1.test!src.test!1700000000!1700086400.zip\"\r\n"
                   "Content-Disposition: attachment; filename=\"d1.test!src.test!1700000000!1700086400.zip\"\r\n"
                   "Content-Transfer-Encoding: base64\r\n\r\n" +
                       base64(archive) + "--b--\r\n");
}

/// The program under test runs with the sanitisers when this test binary does.
bool sanitised()
{
#if defined(__SANITIZE_ADDRESS__)
    const char *other = std::getenv("KESTROM_E2E_PROGRAM");
    return other == nullptr || *other == '\0';
#else
    return false;
#endif
}

/// The program for one row: a fresh one, since an allocator keeps what an earlier message freed, and its growth
/// would hide in that.
std::unique_ptr<Program> start()
{
    // freed memory in ASan's quarantine would count as held: the program frees what it no longer needs at once
    const char *options = std::getenv("ASAN_OPTIONS");
    const std::string saved = options != nullptr ? options : "";
    setenv("ASAN_OPTIONS", (saved + ":quarantine_size_mb=0").c_str(), 1);
    auto program = std::make_unique<Program>();
    program->start({"--smtp-range=127.0.0.1/32", "--smtp-hostname=mx.memory.test", "--smtp-maxsize=50MB",
                    "--smtp-threads=1", "--smtp-check=spf,dkim,dmarc,arc", "--rabbitmq-reports=reports",
                    "--rabbitmq-inbox=inbox"});
    if (options != nullptr)
        setenv("ASAN_OPTIONS", saved.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
    if (!program->ready() || !E2e::waitFor([] { return E2e::SmtpClient().connected(); }, 30)) return nullptr;
    return program;
}

class ReceivedMemory : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (Harness::instance().error.empty()) Program::settings({});
    }
    void SetUp() override { ASSERT_EQ(Harness::instance().error, ""); }
};

/// One shape: the message, how many bytes the bound is reckoned from and by what factor, the refusal it may get,
/// whether it is read into many small objects (which the sanitisers' allocator pads and books one by one), and its
/// number of recipients.
struct Row
{
    const char *name;
    std::string mime;
    long reckoned;
    long factor;
    const char *refusal;
    bool objects;
    size_t recipients = 1;
};

TEST_F(ReceivedMemory, EachShapeIsHeldInASmallMultipleOfItsSizeOrRefusedBeforeItsAcceptance)
{
    Harness &harness = Harness::instance();
    const std::string archive = harness.dir + "/report.zip";
    const size_t inflated = dmarcArchive(archive, 150000);
    ASSERT_GT(inflated, size_t(40 * megabyte));
    const std::string report = dmarcReport(Fixtures::readFile(archive));

    std::vector<Row> table;
    table.push_back({"header fields", manyFields(1000000), 0, 4, "552 5.3.4 Too many header fields", true});
    table.push_back({"MIME parts", manyParts(100000), 0, 4, "552 5.3.4 Too many MIME parts", true});
    // at the bounds, with From, To and Message-ID: taken, and held in what the bound allows
    table.push_back({"header fields at their bound", manyFields(9996), 0, 4, nullptr, true});
    table.push_back({"MIME parts at their bound", manyParts(5000), 0, 4, nullptr, true});
    table.push_back({"DSN recipient blocks", deliveryStatus(100000), 0, 4, nullptr, true});
    table.push_back({"plain", message("Subject: plain\r\n", text(20 * megabyte)), 0, 4, nullptr, false});
    table.push_back({"signed body", signedBody(20 * megabyte), 0, 4, nullptr, false});
    table.push_back({"feedback report", feedbackReport(20 * megabyte), 0, 4, nullptr, false});
    table.push_back(
        {"plain, four recipients", message("Subject: four\r\n", text(20 * megabyte)), 0, 4, nullptr, false, 4});
    table.push_back({"folded field", foldedField(8 * megabyte), 0, 4, "552 5.3.4 Header too large", false});
    table.push_back({"zipped aggregate report", report, long(inflated), 2, nullptr, true});

    for (Row &row : table)
    {
        SCOPED_TRACE(row.name);
        std::unique_ptr<Program> program = start();
        ASSERT_NE(program, nullptr) << Program::output();
        const pid_t pid = program->child().pid();
        const long size = long(row.mime.size());
        const long reckoned = row.reckoned > 0 ? row.reckoned : size;
        harness.drainRaw("inbox");
        E2e::SmtpClient client;
        ASSERT_TRUE(client.connected());
        ASSERT_EQ(client.reply().substr(0, 4), "220 ");
        EXPECT_EQ(client.command("EHLO client.test").substr(0, 4), "250-");
        EXPECT_EQ(client.command("MAIL FROM:<s@src.test>").substr(0, 4), "250 ");
        for (size_t i = 0; i < row.recipients; ++i)
            EXPECT_EQ(client.command("RCPT TO:<r" + std::to_string(i) + "@d1.test>").substr(0, 4), "250 ");
        EXPECT_EQ(client.command("DATA").substr(0, 4), "354 ");

        ASSERT_TRUE(resetPeak(pid));
        const long before = E2e::statusKb(pid, "VmRSS:") * 1024;
        client.send(row.mime);
        client.send(".\r\n");
        const std::string reply = client.reply(240);
        const long growth = E2e::statusKb(pid, "VmHWM:") * 1024 - before;
        client.command("QUIT");
        EXPECT_EQ(program->stop(), 0) << Program::output().substr(0, 2000);

        long bound = row.factor * reckoned + 16 * megabyte;
        // the sanitisers' redzones and books, and the shadow of every page touched
        if (sanitised()) bound += row.objects ? bound / 2 : bound / 10;
        std::cout << row.name << ": " << size / 1024 << " kB" << (row.reckoned > 0 ? " (inflating to " : "")
                  << (row.reckoned > 0 ? std::to_string(reckoned / 1024) + " kB)" : "") << ", VmHWM +" << growth / 1024
                  << " kB, bound " << bound / 1024 << " kB: " << reply.substr(0, 60) << std::endl;
        if (row.refusal != nullptr)
        {
            EXPECT_EQ(reply.rfind(row.refusal, 0), 0u) << reply;
            if (E2e::memoryMeasured)
            {
                EXPECT_LE(growth, bound);
            }
            EXPECT_EQ(harness.count("inbox"), 0u);
            continue;
        }
        ASSERT_EQ(reply.substr(0, 4), "250-") << reply;
        if (E2e::memoryMeasured)
        {
            EXPECT_LE(growth, bound);
        }

        // the record is whole, and a strict reader takes it
        const std::string lines = Fixtures::run(
            "/usr/bin/python3 " KESTROM_SOURCE_DIR "/tests/fixtures/e2e-strict.py '" + harness.url() + "' inbox");
        EXPECT_EQ(size_t(std::count(lines.begin(), lines.end(), '\n')), row.recipients);
        const Value read = Norvander::JSON::parse(lines.substr(0, lines.find('\n')).c_str());
        ASSERT_TRUE(read.contains("record")) << lines.substr(0, 300);
        const std::string mime = read["record"]["mime"].str();
        EXPECT_GE(mime.size(), row.mime.size());
        EXPECT_EQ(mime.substr(mime.size() - 200), row.mime.substr(row.mime.size() - 200));
        EXPECT_EQ(read["record"]["report"].equals(Value(true)),
                  std::string(row.name).find("report") != std::string::npos ||
                      std::string(row.name).find("DSN") != std::string::npos);
    }
}

} // namespace
