#include "image/image.h"

#include "fixtures/hiddenfiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// Test images made by ImageMagick's own tools once per binary; identify is the oracle of their sizes.
class Images : public ::testing::Environment
{
public:
    static inline std::filesystem::path dir;

    void SetUp() override
    {
        if (access("/usr/bin/convert", X_OK) != 0)
            throw std::runtime_error("/usr/bin/convert is missing (scripts/install-deps installs imagemagick)");
        char pattern[] = "/tmp/kestrom-image-XXXXXX";
        dir = mkdtemp(pattern);
        make("gif87", "-size 37x23 xc:red GIF87:");
        make("gif89", "-size 41x19 xc:blue GIF:");
        make("png", "-size 300x7 xc:green PNG:");
        make("jpeg", "-size 64x48 xc:gray -strip JPEG:");
        make("progressive", "-size 80x33 gradient: -strip -interlace Plane JPEG:");
        make("webp", "-size 17x29 xc:yellow WEBP:");
        make("bmp", "-size 13x11 xc:white BMP:");
        // an Exif APP1 first, and a JFIF extension (JFXX) APP0 first, spliced after the start of image
        const std::string jpeg = file("jpeg");
        write("exif", jpeg.substr(0, 2) +
                          std::string("\xff\xe1\x00\x12"
                                      "Exif\0\0",
                                      10) +
                          std::string(10, 'x') + jpeg.substr(2));
        write("jfxx", jpeg.substr(0, 2) + std::string("\xff\xe0\x00\x08JFXX\0\x10", 10) + jpeg.substr(2));
        write("svg", "<svg xmlns='http://www.w3.org/2000/svg' width='120' height='90'></svg>\n");
        write("mvg", "viewbox 0 0 120 90\nfill red\nrectangle 0 0 10 10\n");
    }

    void TearDown() override { std::filesystem::remove_all(dir); }

    static std::string path(const std::string &name) { return (dir / name).string(); }
    static std::string file(const std::string &name) { return slurp(path(name)); }
    /// identify's "W H" of the file.
    static std::string identify(const std::string &name)
    {
        return run("/usr/bin/identify -format '%w %h\\n' " + path(name) + " 2>/dev/null | head -1");
    }

private:
    static void make(const std::string &name, const std::string &arguments)
    {
        std::string coder = arguments.substr(arguments.rfind(' ') + 1);
        if (system(("/usr/bin/convert " + arguments + path(name) + " 2>/dev/null").c_str()) != 0 ||
            !std::filesystem::exists(path(name)))
            throw std::runtime_error("convert cannot make " + name);
    }
    static void write(const std::string &name, const std::string &data) { std::ofstream(path(name)) << data; }
};

const auto *environment = ::testing::AddGlobalTestEnvironment(new Images);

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
        {"jpeg", "image/jpg", "the jpg spelling selects the JPEG reader"},
        {"exif", "image/jpeg", "an Exif segment is skipped up to the frame header"},
        {"jfxx", "image/jpeg", "a JFXX segment fails the reader and MagickWand measures it"},
        {"progressive", "image/jpeg", "a progressive frame falls back to MagickWand"},
        {"webp", "image/webp", "WEBP only through MagickWand"},
        {"bmp", "image/bmp", "BMP only through MagickWand"},
        {"png", "image/PNG", "a type in capitals goes to MagickWand, which still reads it"},
    };
    for (const auto &c : cases)
    {
        const std::string data = Images::file(c.file);
        EXPECT_EQ(size(Image(data.data(), data.size(), c.type)), Images::identify(c.file)) << c.shows;
        EXPECT_EQ(size(Image(data.data(), data.size())), Images::identify(c.file)) << c.shows << " (unknown type)";
    }
    const std::string exif = Images::file("exif");
    EXPECT_EQ(size(Image(JpgImage(exif.data(), exif.size()))), Images::identify("jpeg"));
    const std::string jfxx = Images::file("jfxx");
    EXPECT_THROW(JpgImage(jfxx.data(), jfxx.size()), std::runtime_error);
}

TEST(Image, TypeRulesAndRefusedFormats)
{
    const std::string png = Images::file("png");
    struct Case
    {
        std::string data;
        const char *type;
        const char *shows;
    } cases[] = {
        {png, "application/octet-stream", "a valid PNG of another type"},
        {png, nullptr, "no type"},
        {png, "", "an empty type"},
        {png, "IMAGE/png", "the prefix is case-sensitive"},
        {Images::file("svg"), "image/svg+xml", "SVG never reaches MagickWand"},
        {Images::file("mvg"), "image/x-mvg", "MVG is text to libmagic"},
        {"%!PS-Adobe-3.0\n%%BoundingBox: 0 0 100 100\nshowpage\n", "image/eps", "PostScript"},
        {"%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n", "image/pdf", "PDF"},
        {"just some text, not an image at all\n", "image/png", "text labelled as PNG"},
    };
    for (const auto &c : cases)
    {
        EXPECT_EQ(size(Image(c.data.data(), c.data.size(), c.type)), "0 0\n") << c.shows;
        if (c.type != nullptr && std::string(c.type).find("image/") == 0)
        {
            EXPECT_EQ(size(Image(c.data.data(), c.data.size())), "0 0\n") << c.shows << " (unknown type)";
        }
    }
    EXPECT_FALSE(Norvander::Image::Magick::admitted("image/svg+xml"));
    EXPECT_TRUE(Norvander::Image::Magick::admitted("image/vnd.microsoft.icon"));
}

TEST(Image, ReaderTexts)
{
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
    const std::string jfif("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
    struct Case
    {
        std::string data;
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

TEST(Image, EveryCutHeader)
{
    for (const char *name : {"gif87", "png", "jpeg", "exif", "jfxx", "progressive", "webp", "bmp"})
    {
        const std::string data = Images::file(name);
        for (size_t n = 0; n <= std::min<size_t>(data.size(), 700); ++n)
        {
            // an exact allocation, so that a read past the cut is an ASan report
            auto cut = std::make_unique<char[]>(n == 0 ? 1 : n);
            memcpy(cut.get(), data.data(), n);
            for (const char *type : {"image/gif", "image/png", "image/jpeg"})
            {
                Image image(cut.get(), n, type);
                (void)image;
            }
            Image unknown(cut.get(), n);
            (void)unknown;
        }
    }
}

TEST(Image, FromPath)
{
    EXPECT_EQ(size(Image(Images::path("png").c_str())), Images::identify("png"));
    EXPECT_EQ(size(Image(Images::path("gif89").c_str())), Images::identify("gif89"));
    EXPECT_EQ(size(Image(Images::path("missing").c_str())), "0 0\n");
    EXPECT_EQ(size(Image(static_cast<const char *>(nullptr))), "0 0\n");
    EXPECT_EQ(size(Image(Images::path("svg").c_str())), "0 0\n");
}

TEST(Image, WithoutMagickWand)
{
    const auto lines = Fixtures::linesWithoutLibrary(
        "libMagickWand", {NOMAGICK_HELPER, Images::path("png"), Images::path("webp"), Images::path("jpeg")});
    const std::string png = Images::identify("png"), jpeg = Images::identify("jpeg");
    const std::vector<std::string> expected = {"0 0",
                                               "0 0",
                                               png.substr(0, png.size() - 1),
                                               png.substr(0, png.size() - 1), // PNG
                                               "0 0",
                                               "0 0",
                                               "0 0",
                                               "0 0", // WEBP
                                               "0 0",
                                               "0 0",
                                               jpeg.substr(0, jpeg.size() - 1),
                                               jpeg.substr(0, jpeg.size() - 1)}; // JPEG
    EXPECT_EQ(lines, expected);
}

} // namespace
