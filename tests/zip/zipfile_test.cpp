/*
 * Checks the zip reader against archives made by the zip command, with unzip, the source files and
 * a separate CRC as references. The archives are built on first use and shared by the tests, which
 * open them by path or from memory and collect entry data through a Result that records each
 * piece. Most tests also compare the process's open descriptors before and after, so a handle left
 * behind fails them. Short writes and a missing libzip need a process of their own, so helper
 * programs run those cases and their printed lines are compared.
 */
#include "zip/zipfile.h"

#include "fixtures/command.h"
#include "fixtures/hiddenfiles.h"
#include "foundation/filter/filter.h"
#include "zip/descriptors.h"

// libzip's own declarations, for its constants and the layout of its record only: nothing of it is linked.
#include <zip.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

using Norvander::Zip::File;
using Norvander::Zip::ZipFile;

namespace
{

using Fixtures::readFile;
using Fixtures::run;

// The CRC-32 that zip stores, computed bit by bit without the library, so that the value File
// reports is compared with an independent one. An empty string gives 0.
uint32_t crc32(const std::string &data)
{
    uint32_t crc = 0xFFFFFFFF;
    for (unsigned char byte : data)
    {
        crc ^= byte;
        // The mask 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied only for a set bit, without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

/// libzip's text for an error code, as the binding gives it.
std::string errorText(int error, int system)
{
    // Expected messages are asked of the loaded library and not written out in the tests, so they
    // match whatever wording it has. `system` is the errno that goes with codes such as
    // ZIP_ER_NOENT.
    char text[256];
    Norvander::Zip::library().zip_error_to_str(text, sizeof text, error, system);
    return text;
}

/// Remembers what it was given and how.
class Recorder : public Norvander::Filter::Result
{
public:
    using Result::append;
    // Returning `size` says that the whole piece was taken. The using line above keeps the base
    // class's other append overloads visible, which this override would hide.
    size_t append(const char *data, size_t size, bool stable) override
    {
        content.append(data, size);
        pieces.push_back(size);
        if (stable) ++stableCalls;
        return size;
    }

    std::string content;
    // One size per call, so a test can check both how many calls were made and how large each was.
    std::vector<size_t> pieces;
    int stableCalls = 0;
};

// What an archive's directory must say about one entry; `method` is compared with libzip's ZIP_CM
// constants.
struct Entry
{
    std::string name;
    uint16_t method;
};

struct Archive
{
    const char *what;
    std::string file;
    std::string command; // run in the directory of the sources, makes `file`
    // In the order in which the command names the sources, since checkArchive takes the position
    // here as the entry's index.
    std::vector<Entry> entries;
};

/// Archives made once per test binary by Debian's zip, in a directory that goes with the process.
class Archives
{
public:
    // The order matters: the sources are written first, then each command runs on them, and
    // locked.zip comes last. The tests later read the same sources again as the expected content,
    // so they must not be changed.
    Archives() : dir("zip")
    {
        std::string report = "<?xml version=\"1.0\"?>\n<feedback>\n";
        // Forty nearly equal records, so deflate makes the entry smaller and the check for a
        // smaller compressed size holds.
        for (int i = 0; i < 40; ++i)
            report += "  <record><row><source_ip>192.0.2." + std::to_string(i) +
                      "</source_ip><count>1</count></row></record>\n";
        report += "</feedback>\n";
        std::string stored = "a short entry that zip keeps as it is\n";
        // Text that deflate shrinks but cannot fold away, so the entry spans many 8192-byte pieces.
        std::mt19937 random(83);
        std::string big;
        // The loop overshoots by part of a line and the resize cuts it to exactly 102400 bytes,
        // which is 12.5 pieces of 8192. The generator's fixed seed gives the same text on every
        // run.
        while (big.size() < 102400)
            big += "line " + std::to_string(random()) + " of the large entry\n";
        big.resize(102400);
        write("report.xml", report);
        write("stored.dat", stored);
        write("big.txt", big);

        // -X leaves out the extra fields, so an entry's data follows its name at once.
        archives = {
            {"one deflated entry named report.xml",
             "report.zip",
             "zip -q -X report.zip report.xml",
             {{"report.xml", ZIP_CM_DEFLATE}}},
            {"one stored entry", "stored.zip", "zip -q -X -0 stored.zip stored.dat", {{"stored.dat", ZIP_CM_STORE}}},
            {"one entry of 100 KB", "big.zip", "zip -q -X big.zip big.txt", {{"big.txt", ZIP_CM_DEFLATE}}},
            {"three entries, the second stored",
             "three.zip",
             "zip -q -X -n .dat three.zip report.xml stored.dat big.txt",
             {{"report.xml", ZIP_CM_DEFLATE}, {"stored.dat", ZIP_CM_STORE}, {"big.txt", ZIP_CM_DEFLATE}}},
        };
        // The cd is part of each command, and the sources are named relative to that directory, so
        // the entries carry bare names such as report.xml.
        for (const auto &archive : archives)
            run("cd " + dir.path.string() + " && " + archive.command);
        // Two calls on one archive: the first adds stored.dat in the clear, the second adds
        // report.xml with a password. Entry 0 can thus be opened and entry 1 cannot.
        run("cd " + dir.path.string() +
            " && zip -q -X locked.zip stored.dat && zip -q -X -P secret locked.zip report.xml");
    }

    std::string path(const std::string &file) const { return dir / file; }

    Fixtures::TempDir dir;
    std::vector<Archive> archives;

private:
    void write(const std::string &name, const std::string &content) const { Fixtures::writeFile(path(name), content); }
};

const Archives &archives()
{
    // Built on the first call and destroyed at exit, when the directory goes too. If the
    // constructor throws, the next call tries again.
    static const Archives made;
    return made;
}

// What one archive must give, opened one way.
void checkArchive(const ZipFile &zip, const Archive &archive)
{
    const std::string path = archives().path(archive.file);
    // A failed ASSERT leaves this function only; the calling test goes on to its descriptor check.
    ASSERT_EQ(zip.size(), archive.entries.size());
    std::vector<std::string> names;
    for (const auto &entry : archive.entries)
        names.push_back(entry.name);
    EXPECT_EQ(zip.fileNames(), names);

    std::vector<File> files = zip.files();
    ASSERT_EQ(files.size(), archive.entries.size());
    for (size_t i = 0; i < files.size(); ++i)
    {
        SCOPED_TRACE(archive.entries[i].name);
        File &file = files[i];
        const std::string expected = run("unzip -p " + path + " " + archive.entries[i].name);
        // Two references must agree before the entry is judged: what unzip prints and the source
        // file itself.
        ASSERT_EQ(expected, readFile(archives().path(archive.entries[i].name))) << "unzip gives back the source";

        // Each bit says that libzip filled in one field. All of these must be set before the
        // values below mean anything; further bits are allowed.
        const uint64_t needed = ZIP_STAT_NAME | ZIP_STAT_INDEX | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_MTIME |
                                ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
        EXPECT_EQ(file.valid() & needed, needed);
        EXPECT_EQ(file.name(), archive.entries[i].name);
        EXPECT_EQ(file.index(), i);
        EXPECT_EQ(file.size(), expected.size());
        EXPECT_EQ(file.crc(), crc32(expected));
        EXPECT_EQ(file.compressionMethod(), archive.entries[i].method);
        EXPECT_EQ(file.encryptionMethod(), ZIP_EM_NONE);
        if (archive.entries[i].method == ZIP_CM_STORE)
            EXPECT_EQ(file.compressedSize(), file.size());
        else
            EXPECT_LT(file.compressedSize(), file.size());
        struct stat source;
        ASSERT_EQ(stat(archives().path(archive.entries[i].name).c_str(), &source), 0);
        // The archives are made without extra fields, which leaves the entry's basic time stamp
        // with its steps of two seconds, so the difference may go either way by that much.
        EXPECT_LE(std::labs(long(file.modified() - source.st_mtime)), 2L) << "zip keeps times to 2 s";

        Recorder result;
        file.read(result);
        EXPECT_EQ(result.content, expected);
        EXPECT_EQ(result.stableCalls, 0);
        // No piece may be empty, and none may exceed the 8192 bytes that are read at a time.
        for (size_t piece : result.pieces)
        {
            EXPECT_GT(piece, 0u);
            EXPECT_LE(piece, 8192u);
        }
        if (expected.size() > 8192)
        {
            // For 102400 bytes the division gives 12, so at least 13 pieces are needed; data
            // handed over in one call would fail.
            EXPECT_GT(result.pieces.size(), expected.size() / 8192);
        }
        // A File keeps its position, and after the first read it stands at the end.
        Recorder again;
        file.read(again);
        EXPECT_TRUE(again.content.empty() && again.pieces.empty()) << "a second read yields nothing";
    }

    // Entry 0 has already been read to its end through `files`, so getting the full content here
    // shows that each opened entry has a position of its own.
    Recorder shared;
    zip.sharedFile(0)->read(shared);
    EXPECT_EQ(shared.content, readFile(archives().path(archive.entries[0].name)));
}

TEST(ZipFile, ReadsWhatUnzipPrintsFromPathAndMemory)
{
    for (const auto &archive : archives().archives)
    {
        SCOPED_TRACE(archive.what);
        const std::string path = archives().path(archive.file);
        const auto before = ZipTest::openDescriptors();
        {
            ZipFile zip(path.c_str());
            checkArchive(zip, archive);
        }
        EXPECT_EQ(ZipTest::openDescriptors(), before) << "from a path";
        {
            const std::string bytes = readFile(path);
            ZipFile zip(bytes.data(), bytes.size());
            // Exactly one more than before: the temporary file's descriptor stays open as long as
            // the archive does, and no second one is left from writing it.
            EXPECT_EQ(ZipTest::openDescriptors().size(), before.size() + 1) << "the unnamed file, held by libzip";
            checkArchive(zip, archive);
        }
        EXPECT_EQ(ZipTest::openDescriptors(), before) << "from memory";
    }
}

TEST(ZipFile, FailedOpensThrowAndLeaveNothingOpen)
{
    const std::string notZip = "this is plain text and no zip archive, even if it runs on for a while\n";
    const std::string whole = readFile(archives().path("three.zip"));
    // A zip archive has its central directory at the end, so the first half lacks it and is
    // refused like a file of another kind.
    const std::string cut = whole.substr(0, whole.size() / 2);
    struct Case
    {
        const char *what;
        // Wrapped in a function so that the constructor runs inside the try block below and not
        // while the table is built.
        std::function<void()> open;
        std::string expected;
    };
    const Case cases[] = {
        {"an empty buffer", [] { ZipFile("", 0); }, "the full buffer could not be written to disk"},
        {"an empty buffer without data", [] { ZipFile(nullptr, 0); }, "the full buffer could not be written to disk"},
        {"bytes that are no zip archive", [&] { ZipFile(notZip.data(), notZip.size()); }, errorText(ZIP_ER_NOZIP, 0)},
        {"an archive cut in half", [&] { ZipFile(cut.data(), cut.size()); }, errorText(ZIP_ER_NOZIP, 0)},
        {"a path that does not exist", [] { ZipFile("/nonexistent/kestrom/report.zip"); },
         errorText(ZIP_ER_NOENT, ENOENT)},
        {"a path to no zip archive", [] { ZipFile(archives().path("report.xml").c_str()); },
         errorText(ZIP_ER_NOZIP, 0)},
    };
    for (const auto &row : cases)
    {
        SCOPED_TRACE(row.what);
        const auto before = ZipTest::openDescriptors();
        try
        {
            row.open();
            ADD_FAILURE() << "opened";
        }
        catch (const std::runtime_error &error)
        {
            EXPECT_EQ(std::string(error.what()), row.expected);
        }
        // Reached after the catch and also after an unexpected success, so each row is checked for
        // descriptors left open.
        EXPECT_EQ(ZipTest::openDescriptors(), before);
    }
}

// The bytes of an archive with one byte changed.
std::string patched(const std::string &file, size_t offset, char value)
{
    // Changes a copy in memory; the archive on disk is shared with the other tests. at() throws
    // for an offset past the end.
    std::string bytes = readFile(archives().path(file));
    bytes.at(offset) = value;
    return bytes;
}

TEST(ZipFile, MemoryIsWrittenOutInFullOrRefused)
{
    // The helper's write() writes at most 1000 bytes a call and is interrupted every other call, or stops.
    const std::string output = run(std::string(SHORTWRITES_HELPER) + " " + archives().path("big.zip"));
    // The helper says "many calls" for more than two. In the two failing ways the first call
    // writes up to 1000 bytes and the second gives 0 or an error, so "few calls" means that the
    // writer gave up there instead of trying on.
    EXPECT_EQ(output, "short and interrupted: read 102400, many calls, descriptors kept\n"
                      "no progress: the full buffer could not be written to disk, few calls, descriptors kept\n"
                      "an error: the full buffer could not be written to disk, few calls, descriptors kept\n");
}

TEST(ZipFile, EntryFailuresCarryLibzipsText)
{
    const std::string path = archives().path("three.zip");
    ZipFile zip(path.c_str());
    // With three entries these are 3, the first index past the end, and 1003.
    for (size_t index : {zip.size(), zip.size() + 1000})
    {
        try
        {
            zip.file(index);
            ADD_FAILURE() << "entry " << index << " opened";
        }
        catch (const std::runtime_error &error)
        {
            EXPECT_EQ(std::string(error.what()), errorText(ZIP_ER_INVAL, 0)) << index;
        }
        EXPECT_THROW(zip.sharedFile(index), std::runtime_error);
    }

    // The second entry is encrypted, and no password is given.
    const std::string locked = archives().path("locked.zip");
    ZipFile partlyLocked(locked.c_str());
    // The names can be listed without a password; it is needed only when an entry is opened.
    EXPECT_EQ(partlyLocked.fileNames(), std::vector<std::string>({"stored.dat", "report.xml"}));
    EXPECT_NO_THROW(partlyLocked.file(0));
    try
    {
        // files() opens all entries, so one that is locked fails the whole call, although file(0)
        // just worked.
        partlyLocked.files();
        ADD_FAILURE() << "every entry opened";
    }
    catch (const std::runtime_error &error)
    {
        EXPECT_EQ(std::string(error.what()), errorText(ZIP_ER_NOPASSWD, 0));
    }
}

// The name report.xml has 10 bytes, so offset 30 + 10 + 20 = 60 lies 20 bytes into the compressed
// data. The central directory is untouched, so opening the archive and the entry still works and
// the failure belongs to the read.
TEST(ZipFile, DamagedDataFailsTheRead)
{
    // With no extra field the deflated data starts right after the 30-byte header and the name.
    const std::string bytes = patched("report.zip", 30 + 10 + 20, '\xff');
    ZipFile zip(bytes.data(), bytes.size());
    File file = zip.file(0);
    Recorder result;
    try
    {
        file.read(result);
        ADD_FAILURE() << "read " << result.content.size() << " bytes";
    }
    catch (const std::runtime_error &error)
    {
        const std::string text = error.what();
        // A changed byte can break the deflate stream or decode to other text whose checksum is
        // wrong, and either outcome is accepted. The zlib message is matched by its start because
        // details may follow it.
        EXPECT_TRUE(text == errorText(ZIP_ER_CRC, 0) || text.rfind(errorText(ZIP_ER_ZLIB, 0), 0) == 0) << text;
    }
}

/// Takes a bounded amount and then refuses, as a careful caller's result does.
class Bounded : public Recorder
{
public:
    using Result::append;
    // The limit is tested before the piece is stored, so content never exceeds 20000 bytes. With
    // full pieces of 8192, two are kept, 16384 bytes, and the third is refused.
    size_t append(const char *data, size_t size, bool stable) override
    {
        if (content.size() + size > 20000) throw std::length_error("entry too large");
        return Recorder::append(data, size, stable);
    }
};

TEST(ZipFile, ResultEndsTheReadByThrowing)
{
    ZipFile zip(archives().path("big.zip").c_str());
    File file = zip.file(0);
    EXPECT_EQ(file.size(), 102400u) << "the declared size, known before reading";
    Bounded result;
    // std::length_error is not a std::runtime_error, so this also shows that read passes the
    // caller's own exception on unchanged.
    EXPECT_THROW(file.read(result), std::length_error);
    EXPECT_LE(result.content.size(), 20000u);
    // What was accepted before the refusal must be the start of the entry, without gaps.
    EXPECT_EQ(result.content, readFile(archives().path("big.txt")).substr(0, result.content.size()));
}

TEST(ZipFile, MovedEntriesCloseOnce)
{
    const auto before = ZipTest::openDescriptors();
    {
        ZipFile zip(archives().path("three.zip").c_str());
        File first = zip.file(0);
        File moved(std::move(first));
        Recorder nothing;
        // Reading a moved-from File must do nothing: no data and no exception. Its name is empty
        // as well.
        first.read(nothing); // NOLINT(bugprone-use-after-move): the moved-from state is what is tested
        EXPECT_TRUE(nothing.content.empty());
        EXPECT_TRUE(first.name().empty());

        File target = zip.file(1);
        target = std::move(moved); // closes entry 1 first
        EXPECT_EQ(target.name(), "report.xml");
        Recorder content;
        // The entry opened as `first` has gone through a move construction and a move assignment,
        // and must still read from its beginning.
        target.read(content);
        EXPECT_EQ(content.content, readFile(archives().path("report.xml")));

        std::vector<File> files = zip.files();
        // Moves the whole vector, so both it and the emptied one are destroyed at the end of the
        // block, before the descriptors are compared.
        std::vector<File> taken = std::move(files);
        EXPECT_EQ(taken.size(), 3u);
    }
    EXPECT_EQ(ZipTest::openDescriptors(), before);
}

TEST(ZipFile, InformationRecordHasLibzipsLayout)
{
    using Ours = Norvander::Zip::zip_stat_t;
    using Theirs = ::zip_stat_t;
    // The binding declares the record itself and libzip fills it in through a pointer, so size,
    // alignment and each field's offset must match or values would land in the wrong fields.
    EXPECT_EQ(sizeof(Ours), sizeof(Theirs));
    EXPECT_EQ(alignof(Ours), alignof(Theirs));
    // clang-format off
    const std::pair<size_t, size_t> fields[] = {
        {offsetof(Ours, valid), offsetof(Theirs, valid)},
        {offsetof(Ours, name), offsetof(Theirs, name)},
        {offsetof(Ours, index), offsetof(Theirs, index)},
        {offsetof(Ours, size), offsetof(Theirs, size)},
        {offsetof(Ours, comp_size), offsetof(Theirs, comp_size)},
        {offsetof(Ours, mtime), offsetof(Theirs, mtime)},
        {offsetof(Ours, crc), offsetof(Theirs, crc)},
        {offsetof(Ours, comp_method), offsetof(Theirs, comp_method)},
        {offsetof(Ours, encryption_method), offsetof(Theirs, encryption_method)},
        {offsetof(Ours, flags), offsetof(Theirs, flags)},
    };
    // clang-format on
    for (size_t i = 0; i < std::size(fields); ++i)
        EXPECT_EQ(fields[i].first, fields[i].second) << "field " << i;
}

TEST(ZipFile, WithoutLibzip)
{
    const auto lines = Fixtures::linesWithoutLibrary("libzip.so", {NOZIP_HELPER});
    // The helper makes two rounds of two calls and prints one line for each, then one for the
    // descriptors. The fixed indices below rely on these five lines.
    ASSERT_EQ(lines.size(), 5u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(lines[i].rfind("Method zip_open not found ", 0), 0u) << "call " << i << ": " << lines[i];
    EXPECT_NE(lines[0].find("libzip"), std::string::npos) << "the loader's text names the library: " << lines[0];
    // The calls from memory write their temporary file before the missing library is noticed, so
    // the failure has to close it on the way out.
    EXPECT_EQ(lines[4], "descriptors kept") << "the memory constructor closes its temporary file";
}

} // namespace
