/*
 * Message files handed to the running program through its spool directory, among them the ones a broken producer
 * or a hostile local user would drop: every file either reaches the inbox queue whole, as a record a strict reader
 * takes, or is set aside into the fail directory with a warning that names it and says why. The records are read
 * back by tests/fixtures/e2e-strict.py (json.loads of the body's bytes). One program for the table: the rows that
 * must be there at start are made before it starts.
 */
#include "e2e/harness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>

namespace
{

using E2e::Harness;
using E2e::Program;
using Norvander::JSON::Value;

std::vector<std::string> names(const std::string &directory)
{
    std::vector<std::string> result;
    for (const auto &entry : std::filesystem::directory_iterator(directory))
        result.push_back(entry.path().filename().string());
    return result;
}

/// How a row's file comes into the spool directory.
enum class Placed
{
    written,       // written and closed in place while the program runs
    renamed,       // written elsewhere on the same file system, then renamed in while it runs
    linkedAtStart, // a hard link to a root-only file elsewhere, there before the program starts
    linkedRenamed, // the same, made elsewhere and renamed in while it runs
};

struct Row
{
    std::string name;      // what the row shows
    std::string file;      // the file's name in the spool directory
    Placed placed;         //
    std::string recipient; // of the message, at d1.test
    std::string text;      // the file's content
    std::string reason;    // empty: published; else why it was set aside, after its path for a link
    std::string shown;     // the name in the record's "spool", when it differs from `file`
};

const std::string nul("\0", 1);

/// A message from s@src.test to `recipient`@d1.test with more header fields, and the body.
std::string message(const std::string &recipient, const std::string &fields = "", const std::string &body = "body\r\n")
{
    return "From: s@src.test\r\nTo: " + recipient + "@d1.test\r\n" + fields + "Subject: spooled " + recipient +
           "\r\n\r\n" + body;
}

const std::string linked = " has 2 links: not read, as it may be a file from elsewhere";

const std::vector<Row> table = {
    {"a NUL in a header", "nul-header.eml", Placed::written, "nul-header",
     message("nul-header", "X-Nul: a" + nul + "b\r\n"), "", ""},
    {"a NUL in the body", "nul-body.eml", Placed::written, "nul-body",
     message("nul-body", "", "before" + nul + "after\r\n"), "", ""},
    {"renamed in while running", "renamed.eml", Placed::renamed, "renamed", message("renamed"), "", ""},
    {"a name with the byte 0xff", "name-\xff.eml", Placed::written, "named", message("named"), "",
     "name-\xEF\xBF\xBD.eml"},
    {"a hard link at start", "linked-at-start.eml", Placed::linkedAtStart, "stolen-at-start",
     message("stolen-at-start"), linked, ""},
    {"a hard link renamed in", "linked-renamed.eml", Placed::linkedRenamed, "stolen-renamed", message("stolen-renamed"),
     linked, ""},
    {"no recipient", "nobody.eml", Placed::written, "nobody", "From: s@src.test\r\nSubject: nobody\r\n\r\nbody\r\n",
     "no recipient in To, Cc or Bcc", ""},
};

TEST(Spool, EveryFileGoesOutWholeOrIsSetAsideWithItsReason)
{
    Harness &harness = Harness::instance();
    ASSERT_EQ(harness.error, "");
    const std::string spool = harness.dir + "/spool", fail = harness.dir + "/spool-fail",
                      staging = harness.dir + "/staging", outside = harness.dir + "/outside";
    for (const std::string &directory : {spool, fail, staging, outside})
        std::filesystem::create_directories(directory);
    chmod(outside.c_str(), 0700);

    // the files only root may read, each with one other name in the spool directory (or on its way there)
    auto secret = [&](const Row &row)
    {
        const std::string path = outside + "/" + row.file;
        Fixtures::writeFile(path, row.text);
        chmod(path.c_str(), 0600);
        return path;
    };
    for (const Row &row : table)
    {
        if (row.placed == Placed::linkedAtStart)
        {
            ASSERT_EQ(link(secret(row).c_str(), (spool + "/" + row.file).c_str()), 0);
        }
    }

    Program::settings({});
    Program program;
    program.start({"--spool-directory=" + spool, "--spool-fail-directory=" + fail, "--spool-delay=0.5",
                   "--rabbitmq-inbox=spoolin"});
    ASSERT_TRUE(program.ready()) << Program::output();

    size_t published = 0, aside = 0;
    for (const Row &row : table)
    {
        (row.reason.empty() ? published : aside) += 1;
        const std::string target = spool + "/" + row.file, elsewhere = staging + "/" + row.file;
        switch (row.placed)
        {
        case Placed::written:
            Fixtures::writeFile(target, row.text);
            break;
        case Placed::renamed:
            Fixtures::writeFile(elsewhere, row.text);
            ASSERT_EQ(std::rename(elsewhere.c_str(), target.c_str()), 0);
            break;
        case Placed::linkedRenamed:
            ASSERT_EQ(link(secret(row).c_str(), elsewhere.c_str()), 0);
            ASSERT_EQ(std::rename(elsewhere.c_str(), target.c_str()), 0);
            break;
        case Placed::linkedAtStart:
            break;
        }
    }

    // the records as a strict consumer reads them, by recipient
    std::map<std::string, std::vector<Value>> records;
    size_t invalid = 0, taken = 0;
    auto collect = [&]
    {
        std::istringstream lines(Fixtures::run(
            "/usr/bin/python3 " KESTROM_SOURCE_DIR "/tests/fixtures/e2e-strict.py '" + harness.url() + "' spoolin"));
        for (std::string line; std::getline(lines, line);)
        {
            Value read = Norvander::JSON::parse(line.c_str());
            ++taken;
            if (!read.contains("record"))
            {
                ADD_FAILURE() << "not strict JSON: " << line;
                ++invalid;
                continue;
            }
            records[read["record"]["recipient"].str()].push_back(read["record"]);
        }
        return taken >= published && names(fail).size() >= aside && names(spool).empty();
    };
    ASSERT_TRUE(E2e::waitFor(collect, 60)) << Program::output();
    EXPECT_EQ(invalid, 0u);
    EXPECT_EQ(taken, published);

    const std::string log = Program::output();
    const std::vector<std::string> failed = names(fail);
    for (const Row &row : table)
    {
        SCOPED_TRACE(row.name);
        const std::string recipient = row.recipient + "@d1.test";
        if (row.reason.empty())
        {
            ASSERT_EQ(records[recipient].size(), 1u);
            const Value &record = records[recipient][0];
            // every byte of the file, NULs included
            EXPECT_EQ(record["mime"].size(), row.text.size());
            EXPECT_EQ(record["mime"].str(), row.text);
            EXPECT_EQ(record["spool"]["file"].str(), row.shown.empty() ? row.file : row.shown);
            EXPECT_EQ(record["spool"]["directory"].str(), spool);
            EXPECT_EQ(record["spool"]["size"].numeric(), static_cast<int64_t>(row.text.size()));
            continue;
        }
        EXPECT_EQ(records.count(recipient), 0u);
        std::string moved;
        for (const std::string &name : failed)
            if (name.rfind(row.file + ".", 0) == 0) moved = fail + "/" + name;
        ASSERT_NE(moved, "");
        const std::string from = spool + "/" + row.file;
        const std::string warning = "Spool file " + from + " moved to " + moved + ": " +
                                    (row.reason == linked ? from + row.reason : row.reason);
        EXPECT_NE(log.find(warning), std::string::npos) << warning;
        if (row.reason == linked)
        {
            // the other name still holds what it held
            struct stat status;
            ASSERT_EQ(stat((outside + "/" + row.file).c_str(), &status), 0);
            EXPECT_EQ(status.st_nlink, 2u);
        }
    }
    EXPECT_EQ(program.stop(), 0) << Program::output();
}

} // namespace
