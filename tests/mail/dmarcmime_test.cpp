// DMARC aggregate reports as attachments: the report fixtures packed here with Debian's gzip and zip, the file-name
// forms, every way a part is refused, and attachments that inflate past the cap, whose reading stays small.
#include "mail/reportpeers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace Norvander::Mail;
using DMARC::Filename;
using DMARC::MIMEReport;
using ReportTest::Classified;
using ReportTest::Received;
using ReportTest::slurp;

namespace
{

// Has to stand before the three texts below: objects at namespace scope are initialised in the
// order of their definition, and each of the texts uses this path.
const std::string fixtures = KESTROM_SOURCE_DIR "/tests/fixtures/dmarc/";
const std::string full = slurp(fixtures + "full.xml");
const std::string minimal = slurp(fixtures + "minimal.xml");
const std::string truncated = slurp(fixtures + "truncated.xml");

// Gives the input to the program and returns what it printed. A non-zero status throws, so a tool
// that fails stops the test and does not pass on an empty or partial attachment.
std::string run(const std::vector<std::string> &argv, const std::string &input = "")
{
    Child::Output output = Child::run(argv, input);
    if (output.status != 0) throw std::runtime_error("failed: " + argv[0]);
    return output.text;
}

// With -n gzip stores neither a name nor a time, so the compressed data says nothing about a file
// name and the report's name has to come from the part.
std::string gzip(const std::string &text)
{
    return run({"/usr/bin/gzip", "-c", "-n"}, text);
}

/// An archive made by zip from files of these names and contents.
std::string zip(const std::vector<std::pair<std::string, std::string>> &entries)
{
    // mkdtemp replaces the X characters in place, which needs a writable array.
    char pattern[] = "/tmp/kestrom-dmarc.XXXXXX";
    std::string directory = mkdtemp(pattern);
    // The -j option drops the directories, so an entry is stored under its bare name. That matters
    // because the name of a report can be taken from the entry.
    std::vector<std::string> argv = {"/usr/bin/zip", "-q", "-j", directory + "/out.zip"};
    for (const auto &[name, content] : entries)
    {
        // The temporary stream is closed at the end of the statement, so the content is complete
        // on disk when zip runs.
        std::ofstream(directory + "/" + name, std::ios::binary) << content;
        argv.push_back(directory + "/" + name);
    }
    run(argv);
    std::string archive = slurp(directory + "/out.zip");
    run({"/bin/rm", "-rf", directory});
    return archive;
}

// The tool breaks its output into lines of 76 characters by default, which suits a mail body.
std::string base64(const std::string &data)
{
    return run({"/usr/bin/base64"}, data);
}

/// A part with these header lines whose body is `content` in base64.
std::string part(const std::string &header, const std::string &content)
{
    // The encoding field follows directly, so the given header has to be empty or end with a line
    // break; the empty line then ends the header.
    return header + "Content-Transfer-Encoding: base64\r\n\r\n" + base64(content);
}

// Puts the file name into the disposition only; the cases that name a part through its content
// type write their header themselves.
std::string attachment(const std::string &type, const std::string &name, const std::string &content)
{
    return part("Content-Type: " + type + "\r\nContent-Disposition: attachment; filename=\"" + name + "\"\r\n",
                content);
}

/// The report read from the part, or the text it was refused with.
std::string read(const std::string &message, const std::function<void(const MIMEReport &)> &check = nullptr)
{
    // Owns the parsed tree that the report is built from by pointer, so it is declared outside the
    // try block and outlives the report.
    Received received(message);
    try
    {
        // The constructor refuses a part by throwing, so the optional check runs only on a report
        // that was read.
        MIMEReport report(&received.tree);
        if (check) check(report);
        return "read " + std::to_string(report.records().size()) + " records";
    }
    catch (const std::runtime_error &error)
    {
        // Success and refusal both come back as text, so the tables can hold either one in a
        // single column.
        return error.what();
    }
}

const char *const fullRead = "read 3 records";
const char *const noXml = "Invalid dmarc report (no valid XML data)";

} // namespace

TEST(DmarcAttachment, FileNames)
{
    struct Case
    {
        const char *name;
        const char *receiver;
        const char *domain;
        int64_t begin;
        int64_t end;
        const char *uniqueId;
        const char *extension;
    };
    // Two marks give domain, begin and end without a receiver; a third puts the receiver in front,
    // and what follows a fourth is the id, further marks included. The times are read leniently: "
    // -5" is -5, "+7x" is 7, an empty one is 0, and one that is too large becomes INT64_MAX.
    for (const Case &test : {
             Case{"domain!100!200.xml", "", "domain", 100, 200, "", "xml"},
             Case{"r!d!100!200!id.xml.gz", "r", "d", 100, 200, "id", "xml.gz"},
             Case{"google.com!mail.example.org!1703980800!1704067199.zip", "google.com", "mail.example.org", 1703980800,
                  1704067199, "", "zip"},
             Case{"r!d! -5!+7x.XML", "r", "d", -5, 7, "", "XML"},
             Case{"r!d!!99999999999999999999.gzip", "r", "d", 0, INT64_MAX, "", "gzip"},
             Case{"r!d!1!2!a!b.gz", "r", "d", 1, 2, "a!b", "gz"},
         })
    {
        SCOPED_TRACE(test.name);
        Filename name(test.name);
        EXPECT_EQ(name.name, test.name);
        EXPECT_EQ(name.receiver, test.receiver);
        EXPECT_EQ(name.domain, test.domain);
        EXPECT_EQ(name.begin, test.begin);
        EXPECT_EQ(name.end, test.end);
        EXPECT_EQ(name.uniqueId, test.uniqueId);
        // The extension is a character pointer, so its text has to be compared and not the
        // address. It keeps the case in which it was written.
        EXPECT_STREQ(name.extension, test.extension);
    }
    struct Refused
    {
        const char *name;
        const char *error;
    };
    // Dots are allowed in the receiver and the domain but not in the id: in id.v2.xml the name is
    // refused although it ends in xml. The name r!d!100 has enough marks and fails only for want
    // of a dot.
    for (const Refused &test : {
             Refused{"report.xml", "not enough exclamation marks in dmarc attachment name"},
             Refused{"r!d.xml", "not enough exclamation marks in dmarc attachment name"},
             Refused{"r!d!100", "filename extension missing in dmarc attachment name"},
             Refused{"r!d!100!200.tar.gz", "invalid extension"},
             Refused{"r!d!100!200!id.v2.xml", "invalid extension"},
             Refused{"r!d!100!200.txt", "invalid extension"},
         })
    {
        SCOPED_TRACE(test.name);
        try
        {
            Filename name(test.name);
            // Reached only when the constructor accepted the name.
            ADD_FAILURE() << "parsed";
        }
        catch (const std::runtime_error &error)
        {
            EXPECT_STREQ(error.what(), test.error);
        }
    }
}

TEST(DmarcAttachment, PartsReadAndRefused)
{
    // Has three marks and no extension, so each case can add the one it needs.
    const std::string longName = "receiver.example!example.org!1703980800!1704067199";
    struct Case
    {
        const char *name;
        std::string message;
        const char *result;
    };
    // The two refusals tell how far a part got. Without a usable name it ends with "invalid
    // filename"; with one, content that cannot be read gives the text about missing XML. So two
    // zip entries give the first under report.zip, whose name must come from a single entry, and
    // the second under a long name. A gzip type is unpacked even when the name ends in .xml, while
    // a zip type with such a name is read as plain XML.
    const Case cases[] = {
        {"the name parameter of the type", "Content-Type: text/xml; name=\"" + longName + ".xml\"\r\n\r\n" + full,
         fullRead},
        {"plain XML in base64", attachment("text/xml", longName + ".xml", full), fullRead},
        {"inline",
         part("Content-Type: text/xml\r\nContent-Disposition: inline; filename=" + longName + ".xml\r\n", full),
         fullRead},
        {"a disposition without type names nothing",
         part("Content-Type: text/xml; name=" + longName + ".xml\r\nContent-Disposition: ; filename=x\r\n", full),
         fullRead},
        {"gzip by the type", attachment("application/gzip", longName + ".xml", gzip(full)), fullRead},
        {"gzip by the extension, any case", attachment("application/octet-stream", longName + ".XML.GZ", gzip(full)),
         fullRead},
        {"zip by the extension",
         attachment("application/octet-stream", longName + ".zip", zip({{"anything.xml", minimal}})), "read 1 records"},
        {"zip named report.zip, its entry named in the long form",
         attachment("application/zip", "report.zip", zip({{longName + ".xml", full}})), fullRead},
        {"the entry is read as XML whatever its extension",
         attachment("application/x-zip-compressed", "report.zip", zip({{longName + ".xml.gz", full}})), fullRead},
        {"form-data",
         part("Content-Type: text/xml\r\nContent-Disposition: form-data; filename=" + longName + ".xml\r\n", full),
         "invalid disposition"},
        {"no name at all", part("Content-Type: text/xml\r\nContent-Disposition: attachment\r\n", full),
         "no filename provided"},
        {"one mark on a text/xml part", attachment("text/xml", "example.org!1703980800.xml", full), "invalid filename"},
        {"the long form ending in .txt", attachment("text/xml", longName + ".txt", full), "invalid filename"},
        {"report.zip holding two entries",
         attachment("application/zip", "report.zip", zip({{longName + ".xml", full}, {"other.xml", minimal}})),
         "invalid filename"},
        {"report.zip whose entry name does not parse",
         attachment("application/zip", "report.zip", zip({{"report.xml", full}})), "invalid filename"},
        {"a .zip name that is no archive", attachment("application/octet-stream", "report.zip", full),
         "invalid filename"},
        {"a long .zip name whose archive holds two entries",
         attachment("application/zip", longName + ".zip", zip({{"a.xml", full}, {"b.xml", minimal}})), noXml},
        {"application/zip named .xml is read as plain XML",
         attachment("application/zip", longName + ".xml", zip({{"a.xml", full}})), noXml},
        {"application/zip named .xml holding XML text", attachment("application/zip", longName + ".xml", minimal),
         "read 1 records"},
        {"gzip cut short", attachment("application/gzip", longName + ".xml.gz", gzip(full).substr(0, 200)), noXml},
        {"XML that is not well-formed", attachment("text/xml", longName + ".xml", truncated), noXml},
        {"an empty attachment", "Content-Type: text/xml; name=" + longName + ".xml\r\n\r\n", noXml},
        {"octet-stream named .gz holding plain text", attachment("application/octet-stream", longName + ".gz", full),
         noXml},
    };
    for (const Case &test : cases)
    {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(read(test.message), test.result);
    }
    read(attachment("application/zip", "report.zip", zip({{longName + ".xml", full}})),
         [&](const MIMEReport &r)
         {
             // The attachment's own name does not parse, so filename() describes the entry inside
             // the archive, while name() still gives report.zip.
             ASSERT_NE(r.filename(), nullptr);
             EXPECT_EQ(r.filename()->name, longName + ".xml");
             EXPECT_EQ(r.name(), "report.zip");
             EXPECT_EQ(r.messages(), 18u);
             EXPECT_EQ(r.failed(), 8u);
         });
}

// Here the message has no multipart around the report: its top header carries the attachment's
// fields next to From and Subject.
TEST(DmarcAttachment, WholeMessageIsTheAttachment)
{
    const std::string name = "receiver.example!example.org!1703980800!1704067199.xml.gz";
    Classified report("From: noreply-dmarc@receiver.example\r\nSubject: Report domain: example.org\r\n" +
                      attachment("application/gzip", name, gzip(minimal)));
    EXPECT_TRUE(report.answer);
    ASSERT_NE(report.report.dmarcReport(), nullptr);
    // Compares addresses: the part has to be the root of the received tree itself and not a copy.
    EXPECT_EQ(report.report.dmarcReport()->part(), &report.received.tree);
    // The text is declared as gzip but not compressed, so reading it fails; the answer is then
    // false and no report is left behind.
    Classified broken("From: noreply-dmarc@receiver.example\r\n" + attachment("application/gzip", name, minimal));
    EXPECT_FALSE(broken.answer);
    EXPECT_EQ(broken.report.dmarcReport(), nullptr);
}

namespace
{

/// Reads the attachment in a child process; its peak resident size in KiB, or -1 when it did not refuse the part with
/// that text.
long peakOfRefusal(const std::string &message, const char *error)
{
    // The peak is a high-water mark that does not fall again within a process, so each reading
    // gets a child of its own.
    pid_t child = fork();
    if (child == 0)
    {
        bool refused = read(message) == error;
        // _exit skips the exit handlers and the flushing of buffers inherited from the test
        // program, whose output could otherwise appear twice.
        _exit(refused ? 0 : 1);
    }
    int status = 0;
    struct rusage usage = {};
    // wait4 gives the usage of this one child. A child that was killed by a signal has not exited
    // normally and also counts as -1.
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss;
}

} // namespace

TEST(DmarcAttachment, InflatingPastTheCapIsRefusedSmall)
{
    // This is 512 MiB, twice the limit checked below, so a reader that held the whole inflated
    // content in memory would be noticed.
    const std::string zeros = "head -c 536870912 /dev/zero";
    const std::string gzipped = run({"/bin/sh", "-c", zeros + " | /usr/bin/gzip -1 -c"});
    // The two dashes make zip read standard input and write the archive to standard output, so the
    // zeros go through a pipe and not through a file.
    const std::string zipped = run({"/bin/sh", "-c", zeros + " | /usr/bin/zip -q -1 - -"});
    // the same archive with its entry renamed by zipnote to a report's name
    const std::string renamed =
        run({"/bin/sh", "-c",
             "f=$(mktemp /tmp/kestrom-zeros.XXXXXX); cat > $f.zip && printf '@ -\\n"
             "@=r!example.org!1!2.xml\\n@ (comment above this line)\\n@ (zip file comment "
             "below this line)\\n' | /usr/bin/zipnote -w $f.zip && cat $f.zip; rm -f $f $f.zip"},
            zipped);
    const std::string name = "receiver.example!example.org!1!2";
    struct Case
    {
        const char *name;
        std::string message;
        const char *error;
    };
    const Case cases[] = {
        {"gzip", attachment("application/gzip", name + ".xml.gz", gzipped), noXml},
        {"zip", attachment("application/zip", name + ".zip", zipped), noXml},
        // zip names the entry of its standard input "-": refused before a byte is inflated
        {"zip taken for its entry's name", attachment("application/zip", "report.zip", zipped), "invalid filename"},
        {"zip taken for its entry's name, which parses", attachment("application/zip", "report.zip", renamed),
         "invalid filename"},
    };
    for (const Case &test : cases)
    {
        SCOPED_TRACE(test.name);
        long peak = peakOfRefusal(test.message, test.error);
        // A result of -1 means that the part was read or was refused with another text, and it
        // would pass the upper limit below.
        EXPECT_GT(peak, 0) << "not refused";
        // The peak is in KiB, so the limit is 262144 KiB or 256 MiB.
        EXPECT_LT(peak, 256L * 1024) << "peak " << peak << " KiB";
        // Puts the peak into the test's result file as well, where a rise that stays under the
        // limit can be seen.
        RecordProperty(std::string("peak KiB, ") + test.name, std::to_string(peak));
        std::printf("%s: peak %ld KiB\n", test.name, peak);
    }
}
