/*
 * Checks the width and height that Image and its GIF, PNG and JPEG readers report, mostly against
 * what ImageMagick's identify prints. A global test environment writes the sample files into a
 * temporary directory before the first test; the tests load them by name, hand the bytes or the
 * path to Image, and compare through size(), which prints in the form identify uses. Other tests
 * pin the refused formats, the reader error texts, cut input and the answers without the
 * MagickWand library. The test of huge claims changes the file size limit and a signal handler for
 * the whole process and puts both back at its end.
 */
#include "image/image.h"

#include "dynamic/image.h"

#include "fixtures/hiddenfiles.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{

using Norvander::Image::GifImage;
using Norvander::Image::Image;
using Norvander::Image::JpgImage;
using Norvander::Image::PngImage;

// Returns standard output only. The exit status is dropped when the pipe closes, so a command that
// fails after starting shows up as short or empty output, not as an exception.
std::string run(const std::string &command)
{
    std::string output;
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) throw std::runtime_error("cannot run " + command);
    char buffer[256];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0;)
        output.append(buffer, n);
    return output;
}

// A file that cannot be opened gives an empty string, not an error.
std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// Test images made by ImageMagick's own tools once per binary; identify is the oracle of their sizes.
class Images : public ::testing::Environment
{
public:
    // Static, so tests reach the files without the environment object; it is empty until SetUp has
    // run.
    static inline std::filesystem::path dir;

    // The order matters: the directory exists and the temporary paths point into it before the
    // first convert runs, and the jpeg sample is made before the exif and jfxx samples are spliced
    // from it.
    void SetUp() override
    {
        if (access("/usr/bin/convert", X_OK) != 0)
            throw std::runtime_error("/usr/bin/convert is missing (scripts/install-deps installs imagemagick)");
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/kestrom-image-XXXXXX";
        dir = mkdtemp(pattern);
        // whatever ImageMagick spills lands here, and goes with the directory
        setenv("MAGICK_TEMPORARY_PATH", dir.c_str(), 1);
        setenv("TMPDIR", dir.c_str(), 1);
        // The arguments end in a format prefix to which make() joins the path, as in
        // GIF87:/tmp/..., so the prefix picks the format and the files need no extension.
        make("gif87", "-size 37x23 xc:red GIF87:");
        make("gif89", "-size 41x19 xc:blue GIF:");
        make("png", "-size 300x7 xc:green PNG:");
        make("jpeg", "-size 64x48 xc:gray -strip JPEG:");
        make("progressive", "-size 80x33 gradient: -strip -interlace Plane JPEG:");
        make("webp", "-size 17x29 xc:yellow WEBP:");
        make("bmp", "-size 13x11 xc:white BMP:");
        // an Exif APP1 first, and a JFIF extension (JFXX) APP0 first, spliced after the start of image
        const std::string jpeg = file("jpeg");
        // The segment length 0x0012 is 18: two length bytes, six of Exif with its two NULs, and
        // ten x. The literal is split after \x12 because the E of Exif would otherwise be read as
        // another hex digit, and the explicit 10 keeps the embedded NULs.
        write("exif", jpeg.substr(0, 2) +
                          std::string("\xff\xe1\x00\x12"
                                      "Exif\0\0",
                                      10) +
                          std::string(10, 'x') + jpeg.substr(2));
        // Length 8 covers itself (2), JFXX with its NUL (5) and one more byte; with the two marker
        // bytes that makes the 10 given here.
        write("jfxx", jpeg.substr(0, 2) + std::string("\xff\xe0\x00\x08JFXX\0\x10", 10) + jpeg.substr(2));
        write("svg", "<svg xmlns='http://www.w3.org/2000/svg' width='120' height='90'></svg>\n");
        write("huge.tif", tiff(65535, 65535));
        // 10000 by 10000 white pixels, about 120 KB compressed and 100 MB raw
        write("huge.py",
              "import sys, struct, zlib\n"
              "def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
              "c = zlib.compressobj(9)\n"
              "row = b'\\0' + b'\\xff' * 10000\n"
              "data = b''.join(c.compress(row) for _ in range(10000)) + c.flush()\n"
              "sys.stdout.buffer.write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', "
              "10000, 10000, 8, 0, 0, 0, 0)) + chunk(b'IDAT', data) + chunk(b'IEND', b''))\n");
        if (system(("/usr/bin/python3 " + path("huge.py") + " > " + path("huge.png")).c_str()) != 0)
            throw std::runtime_error("python3 cannot make huge.png");
        write("mvg", "viewbox 0 0 120 90\nfill red\nrectangle 0 0 10 10\n");
    }

    void TearDown() override { std::filesystem::remove_all(dir); }

    static std::string path(const std::string &name) { return (dir / name).string(); }
    static std::string file(const std::string &name) { return slurp(path(name)); }
    /// identify's "W H" of the file.
    static std::string identify(const std::string &name)
    {
        // The newline stays in the result to match size(). Keeping one line matters for files with
        // several frames, where identify prints a line for each; an unreadable file gives an empty
        // string.
        return run("/usr/bin/identify -format '%w %h\\n' " + path(name) + " 2>/dev/null | head -1");
    }

private:
    /// An uncompressed 8-bit grey TIFF of one strip that claims this size and holds 16 bytes of pixels.
    static std::string tiff(uint32_t width, uint32_t height)
    {
        std::string data("II*\0\x08\0\0\0", 8);
        // Low byte first, as the II at the start of the header announces.
        auto put16 = [&](uint32_t value)
        {
            data += static_cast<char>(value & 0xff);
            data += static_cast<char>((value >> 8) & 0xff);
        };
        auto put32 = [&](uint32_t value)
        {
            put16(value & 0xffff);
            put16(value >> 16);
        };
        // Tag, field type (3 is 16 bits, 4 is 32 bits) and value, in ascending tag order as TIFF
        // demands. The pixel offset 122 is 8 header bytes + 2 for the count + 9 entries of 12 + 4
        // for the next directory offset, so adding or removing an entry moves it by 12. With 16
        // pixel bytes the file has 138.
        const uint32_t entries[][3] = {{256, 4, width}, {257, 4, height}, {258, 3, 8},      {259, 3, 1}, {262, 3, 1},
                                       {273, 4, 122},   {277, 3, 1},      {278, 4, height}, {279, 4, 16}};
        put16(std::size(entries));
        for (const auto &entry : entries)
        {
            put16(entry[0]);
            put16(entry[1]);
            put32(1);
            // The value field is four bytes wide whatever the type: a 16-bit value fills the first
            // two and zeros pad the rest.
            entry[1] == 3 ? (put16(entry[2]), put16(0)) : put32(entry[2]);
        }
        put32(0);
        return data + std::string(16, '\x80');
    }
    static void make(const std::string &name, const std::string &arguments)
    {
        std::string coder = arguments.substr(arguments.rfind(' ') + 1);
        // The exit status and the existence of the file are both required, so a sample that was
        // not produced stops the run here and not in some later comparison.
        if (system(("/usr/bin/convert " + arguments + path(name) + " 2>/dev/null").c_str()) != 0 ||
            !std::filesystem::exists(path(name)))
            throw std::runtime_error("convert cannot make " + name);
    }
    static void write(const std::string &name, const std::string &data)
    {
        std::ofstream(path(name), std::ios::binary) << data;
    }
};

// Registered during static initialisation, which is before the tests start; googletest owns the
// object and deletes it.
const auto *environment = ::testing::AddGlobalTestEnvironment(new Images);

// Ends in a newline like the output of identify, so the two strings compare directly. An image
// that could not be measured reads as 0 0.
std::string size(const Image &image)
{
    return std::to_string(image.width()) + " " + std::to_string(image.height()) + "\n";
}

TEST(Image, SizesAgainstIdentify)
{
    struct Case
    {
        const char *file;
        const char *type;
        const char *shows;
    } cases[] = {
        {"gif87", "image/gif", "GIF87a screen size from the header"},
        {"gif89", "image/gif", "GIF89a screen size"},
        {"png", "image/png", "PNG IHDR"},
        {"jpeg", "image/jpeg", "baseline JPEG"},
        {"jpeg", "image/jpg", "a JPEG is read from its header under the jpg spelling too"},
        {"exif", "image/jpeg", "an Exif segment is skipped up to the frame header"},
        {"jfxx", "image/jpeg", "a JFXX segment fails the reader and MagickWand measures it"},
        {"progressive", "image/jpeg", "a progressive frame falls back to MagickWand"},
        {"webp", "image/webp", "WEBP only through MagickWand"},
        {"bmp", "image/bmp", "BMP only through MagickWand"},
        {"png", "image/PNG", "the signature, not the type in capitals, picks the PNG reader"},
    };
    for (const auto &c : cases)
    {
        const std::string data = Images::file(c.file);
        // Each sample is measured twice, with its type and without one, and both must agree with
        // identify: a type may change the path taken but not the result.
        EXPECT_EQ(size(Image(data.data(), data.size(), c.type)), Images::identify(c.file)) << c.shows;
        EXPECT_EQ(size(Image(data.data(), data.size())), Images::identify(c.file)) << c.shows << " (unknown type)";
    }
    const std::string exif = Images::file("exif");
    // Compared with the plain jpeg on purpose: the spliced segment must not alter the size.
    EXPECT_EQ(size(Image(JpgImage(exif.data(), exif.size()))), Images::identify("jpeg"));
    const std::string jfxx = Images::file("jfxx");
    // Since the header reader throws on this sample, the right size found for it in the loop above
    // must have come through the MagickWand fallback.
    EXPECT_THROW(JpgImage(jfxx.data(), jfxx.size()), std::runtime_error);
}

TEST(Image, TypeRulesAndRefusedFormats)
{
    struct Case
    {
        std::string data;
        const char *type;
        const char *shows;
    } cases[] = {
        {Images::file("webp"), "application/octet-stream", "MagickWand only for an image type"},
        {Images::file("webp"), nullptr, "no type"},
        {Images::file("webp"), "IMAGE/webp", "the prefix is case-sensitive"},
        {Images::file("svg"), "image/svg+xml", "SVG never reaches MagickWand"},
        {Images::file("mvg"), "image/x-mvg", "MVG is text to libmagic"},
        {"%!PS-Adobe-3.0\n%%BoundingBox: 0 0 100 100\nshowpage\n", "image/eps", "PostScript"},
        {"%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n", "image/pdf", "PDF"},
        {"just some text, not an image at all\n", "image/png", "text labelled as PNG"},
    };
    for (const auto &c : cases)
    {
        EXPECT_EQ(size(Image(c.data.data(), c.data.size(), c.type)), "0 0\n") << c.shows;
        // The webp rows are left out here, because without a type webp is measured, as the check
        // after the loop shows. The null test comes first since a std::string cannot be built from
        // a null pointer.
        if (c.type != nullptr && std::string(c.type).find("image/") == 0)
        {
            EXPECT_EQ(size(Image(c.data.data(), c.data.size())), "0 0\n") << c.shows << " (unknown type)";
        }
    }
    EXPECT_EQ(size(Image(Images::file("webp").data(), Images::file("webp").size())), Images::identify("webp"));
    EXPECT_FALSE(Norvander::Image::Magick::admitted("image/svg+xml"));
    EXPECT_TRUE(Norvander::Image::Magick::admitted("image/vnd.microsoft.icon"));
}

/// Counts the writes that went past the file size limit instead of dying of them.
std::atomic<int> oversized{0};

/// VmHWM or VmRSS of this process in KiB.
long status(const char *key)
{
    // The key must start the line and include its colon; stol then skips the blanks and stops at
    // the unit. A key that is not found gives -1.
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(strlen(key)));
    return -1;
}

// Processor time of the whole process, all threads included, so work in ImageMagick's threads
// counts and waiting does not.
double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

TEST(Image, HugeClaimsMeasureWithoutDecoding)
{
    // ImageMagick decoding these would spill a pixel cache of 0.95 GB (PNG) or tens of GB (TIFF) into the
    // temporary directory: a 4 MiB file size limit keeps the disk safe and counts any write past it
    constexpr rlim_t fileLimit = 4 << 20;
    struct sigaction count
    {
    }, previous{};
    // Installed before the limit is lowered, because the default action of SIGXFSZ ends the
    // process. With a handler, the write fails with an error and the test goes on to report the
    // count.
    count.sa_handler = [](int) { ++oversized; };
    sigaction(SIGXFSZ, &count, &previous);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit saved = limit;
    // Only the soft limit drops; with the hard limit untouched, the old value can be restored
    // without privileges.
    limit.rlim_cur = fileLimit;
    setrlimit(RLIMIT_FSIZE, &limit);

    const std::string png = Images::file("huge.png"), tif = Images::file("huge.tif");
    // Small inputs make sure that any large growth in memory comes from pixels and not from the
    // file data itself.
    ASSERT_LT(png.size(), 200000u);
    ASSERT_LT(tif.size(), 200u);
    struct Case
    {
        const std::string &data;
        const char *type;
        const char *size;
        const char *shows;
    } cases[] = {
        {png, "image/x-png", "10000 10000\n", "a PNG under a type that names no reader"},
        {png, "image/tiff", "10000 10000\n", "a PNG under another format's type"},
        {png, nullptr, "10000 10000\n", "a PNG without a type"},
        {tif, "image/tiff", "65535 65535\n", "a 138-byte TIFF that claims 65535 by 65535, pinged"},
        {tif, "image/x-png", "65535 65535\n", "the same TIFF mislabelled"},
    };
    for (const auto &c : cases)
    {
        // the high-water mark starts again from the current size
        std::ofstream("/proc/self/clear_refs") << "5";
        // Read after the reset, so that the later peak minus this value is the growth caused by
        // one measurement.
        const long rss = status("VmRSS:");
        const double cpu = cpuSeconds();
        EXPECT_EQ(size(Image(c.data.data(), c.data.size(), c.type)), c.size) << c.shows;
        const double spent = cpuSeconds() - cpu;
        const long grown = status("VmHWM:") - rss;
        std::cout << c.shows << ": " << spent << " CPU s, memory +" << grown << " KiB\n";
        EXPECT_LT(spent, 5.0) << c.shows;
        // 64 MiB lies well below the 100 MB that the PNG's pixels take at one byte each, so a full
        // decode in memory would show.
        EXPECT_LT(grown, 64 * 1024) << c.shows;
        EXPECT_EQ(oversized.load(), 0) << c.shows;
    }
    // a decoding coder (one that ignores the ping) meets the bounds set when the library was loaded: the full read
    // fails instead of caching 100 million or 4 billion pixels
    const Norvander::Image::Library &library = Norvander::Image::Library::instance();
    for (const std::string *data : {&png, &tif})
    {
        const long rss = status("VmRSS:");
        std::ofstream("/proc/self/clear_refs") << "5";
        Norvander::Image::MagickWand *wand = library.NewMagickWand();
        // This calls the library directly, without the ping that Image uses, so that its resource
        // bounds alone have to stop the read.
        EXPECT_FALSE(library.MagickReadImageBlob(wand, data->data(), data->size()));
        library.DestroyMagickWand(wand);
        EXPECT_LT(status("VmHWM:") - rss, 64 * 1024);
        EXPECT_EQ(oversized.load(), 0);
    }
    // only the 24 bytes of signature and IHDR are needed, which MagickWand could not read
    EXPECT_EQ(size(Image(png.data(), 24, "image/x-png")), "10000 10000\n");
    // Looks for spill files left in the directory that MAGICK_TEMPORARY_PATH and TMPDIR name;
    // anything that is not a regular file counts as 0 bytes.
    for (const auto &entry : std::filesystem::recursive_directory_iterator(Images::dir))
        EXPECT_LT(entry.is_regular_file() ? entry.file_size() : 0, fileLimit) << entry.path();

    // The limit goes back first, so the counting handler is still in place for as long as the low
    // limit holds.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
}

TEST(Image, ReaderTexts)
{
    // Catches runtime_error only; another exception type escapes and fails the test, and a reader
    // that accepts the data gives "no error".
    auto text = [](const std::function<void()> &measure)
    {
        try
        {
            measure();
        }
        catch (const std::runtime_error &error)
        {
            return std::string(error.what());
        }
        return std::string("no error");
    };
    // A complete start of a JFIF file: 2 bytes start of image, 2 of marker, and a segment of
    // 0x0010 = 16 bytes. The rows below append the next marker to it.
    const std::string jfif("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
    // Lengths sit right at the limits: PNG data fails at 23 bytes and JPEG data at 26, so the rows
    // about later errors are padded to exactly 24 and 27 to get past the size check. Of the
    // incomplete JPEG rows, length 1 is less than the length field itself, 0x20 runs past the end
    // of the data, and 6 is too short for a JFIF header.
    struct Case
    {
        std::string data;
        // Index into the readers array in the loop: 0 GIF, 1 PNG, 2 JPEG.
        int reader;
        const char *text;
    } cases[] = {
        {"GIF89a\x01\x00\x01", 0, "gif buffer is too small"},
        {std::string("GIF90a\x01\x00\x01\x00", 10), 0, "not a gif image"},
        {std::string("\x89PNG\r\n\x1a\n", 8) + std::string(15, '\0'), 1, "png buffer is too small"},
        {std::string("\x89PNG\r\n\x1b\n", 8) + std::string(16, '\0'), 1, "not a png image"},
        {std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDX", 16) + std::string(8, '\0'), 1, "png header chunk missing"},
        {std::string(26, '\xff'), 2, "jpg buffer is too small"},
        {std::string(27, '\0'), 2, "Not a JPEG image"},
        {std::string("\xff\xd8\xff\xe0\x00\x10JFXX\0", 11) + std::string(16, '\0'), 2, "Corrupted JPEG image"},
        {jfif + std::string("\xff\xd9", 2) + std::string(5, '\0'), 2, "Corrupted JPEG image: Missing SOF marker"},
        {jfif + std::string("\xff\xe1\x00\x01", 4) + std::string(3, '\0'), 2, "Incomplete JPEG image"},
        {jfif + std::string("\xff\xe1\x00\x20", 4) + std::string(3, '\0'), 2, "Incomplete JPEG image"},
        {std::string("\xff\xd8\xff\xe0\x00\x06JFIF\0", 11) + std::string(16, '\0'), 2, "Incomplete JPEG image"},
    };
    for (const auto &c : cases)
    {
        // An exact heap copy without the terminating NUL that std::string keeps behind its data,
        // so a memory checker can see a read of even one byte too many.
        auto data = std::make_unique<char[]>(c.data.size());
        memcpy(data.get(), c.data.data(), c.data.size());
        const void *p = data.get();
        size_t n = c.data.size();
        std::function<void()> readers[] = {[&] { GifImage(p, n); }, [&] { PngImage(p, n); }, [&] { JpgImage(p, n); }};
        EXPECT_EQ(text(readers[c.reader]), c.text);
    }
    // the PNG chunk name is compared without regard to case, sizes as read up to 2^32 - 1
    std::string ihdr("\x89PNG\r\n\x1a\n\0\0\0\x0dihdr\xff\xff\xff\xff\0\0\0\x01", 24);
    EXPECT_EQ(size(Image(PngImage(ihdr.data(), ihdr.size()))), "4294967295 1\n");
    // the GIF size is the logical screen's, whatever the first frame says
    std::string gif("GIF89a\x10\x00\x20\x00\0\0\0,\0\0\0\0\x01\0\x01\0", 23);
    EXPECT_EQ(size(Image(GifImage(gif.data(), gif.size()))), "16 32\n");
}

// Has no expectations on the size: a cut file may measure or not, but no exception may leave the
// constructor and no read may pass the end.
TEST(Image, EveryCutHeader)
{
    for (const char *name : {"gif87", "png", "jpeg", "exif", "jfxx", "progressive", "webp", "bmp"})
    {
        const std::string data = Images::file(name);
        // Runs from the empty input up to 700 bytes, or up to the whole file where it is shorter.
        for (size_t n = 0; n <= std::min<size_t>(data.size(), 700); ++n)
        {
            // an exact allocation, so that a read past the cut is an ASan report
            auto cut = std::make_unique<char[]>(n == 0 ? 1 : n);
            memcpy(cut.get(), data.data(), n);
            // every image/ type takes the same path, so one stands for them all
            Image typed(cut.get(), n, "image/png");
            (void)typed;
            Image unknown(cut.get(), n);
            (void)unknown;
        }
    }
}

TEST(Image, FromPath)
{
    EXPECT_EQ(size(Image(Images::path("png").c_str())), Images::identify("png"));
    EXPECT_EQ(size(Image(Images::path("gif89").c_str())), Images::identify("gif89"));
    // A missing file and a null path both yield 0 0 without an exception.
    EXPECT_EQ(size(Image(Images::path("missing").c_str())), "0 0\n");
    EXPECT_EQ(size(Image(static_cast<const char *>(nullptr))), "0 0\n");
    EXPECT_EQ(size(Image(Images::path("svg").c_str())), "0 0\n");
}

TEST(Image, WithoutMagickWand)
{
    // without the library only the header readers can answer: whatever the type, the signature picks them
    const std::vector<std::string> types = {"image/png",  "image/x-png",
                                            "image/tiff", "image/gif",
                                            "image/jpeg", "image/PNG",
                                            "IMAGE/png",  "application/octet-stream",
                                            "-",          ""};
    const char *files[] = {"gif87", "png", "jpeg", "exif", "webp"};
    // The helper gets the types, then -- as separator, then the files, and its output is expected
    // in that same order, file by file.
    std::vector<std::string> command = {NOMAGICK_HELPER};
    command.insert(command.end(), types.begin(), types.end());
    command.push_back("--");
    for (const char *file : files)
        command.push_back(Images::path(file));
    const auto lines = Fixtures::linesWithoutLibrary("libMagickWand", command);
    // Ten lines for the types plus three more, so 13 per file and 65 in all. The line for png,
    // file 1, as image/tiff, type 2, is 1 * 13 + 2 = 15.
    const size_t perFile = types.size() + 3;
    // An ASSERT, because the indexing below would run past the end if lines were missing.
    ASSERT_EQ(lines.size(), std::size(files) * perFile);
    for (size_t f = 0; f < std::size(files); ++f)
    {
        std::string measured = Images::identify(files[f]);
        // Drops the newline that identify's text ends in, since the helper's lines come without
        // one.
        measured.pop_back();
        // No header reader exists for webp, so without the library its size stays unknown.
        if (std::string(files[f]) == "webp") measured = "0 0";
        for (size_t t = 0; t < types.size(); ++t)
            EXPECT_EQ(lines[f * perFile + t], measured) << files[f] << " as " << types[t];
        // Nine bytes are too few for any of the readers, so even the gif sample gives 0 0.
        EXPECT_EQ(lines[f * perFile + types.size()], "0 0") << files[f] << ": 9 bytes as image/gif";
        EXPECT_EQ(lines[f * perFile + types.size() + 1], measured) << files[f] << " of unknown type";
        EXPECT_EQ(lines[f * perFile + types.size() + 2], measured) << files[f] << " from its path";
    }
}

} // namespace
