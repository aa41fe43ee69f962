// Started by zipfile_test.cpp with the path of an archive: opens it from memory while this program's own
// write() hands out short writes, interruptions, no progress or an error, and prints one line per way.
#include "foundation/filter/filter.h"
#include "zip/descriptors.h"
#include "zip/zipfile.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>

namespace
{

enum class Mode
{
    real,
    short_,
    stuck,
    failing
};

Mode mode = Mode::real;
int calls = 0;

class Collect : public Norvander::Filter::Result
{
public:
    using Result::append;
    size_t append(const char *data, size_t size, bool) override
    {
        content.append(data, size);
        return size;
    }
    std::string content;
};

void attempt(const char *what, Mode way, const std::string &bytes)
{
    const auto before = ZipTest::openDescriptors();
    calls = 0;
    std::string outcome;
    try
    {
        mode = way;
        Norvander::Zip::ZipFile zip(bytes.data(), bytes.size());
        mode = Mode::real;
        Collect result;
        zip.file(0).read(result);
        outcome = "read " + std::to_string(result.content.size());
    }
    catch (const std::exception &error)
    {
        mode = Mode::real;
        outcome = error.what();
    }
    const bool kept = ZipTest::openDescriptors() == before;
    std::printf("%s: %s, %s, %s\n", what, outcome.c_str(), calls > 2 ? "many calls" : "few calls",
                kept ? "descriptors kept" : "descriptors changed");
}

} // namespace

// Takes the place of the C library's write for this program; the real one does the work.
extern "C" ssize_t write(int fd, const void *data, size_t size)
{
    using Write = ssize_t (*)(int, const void *, size_t);
    static const auto real = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
    if (mode == Mode::real) return real(fd, data, size);
    ++calls;
    switch (mode)
    {
    case Mode::short_:
        // Every other call is interrupted before it writes anything, the rest write 1000 bytes at most.
        if (calls % 2 == 0)
        {
            errno = EINTR;
            return -1;
        }
        return real(fd, data, size < 1000 ? size : 1000);
    case Mode::stuck:
        return calls == 1 ? real(fd, data, size < 1000 ? size : 1000) : 0;
    default:
        if (calls == 1) return real(fd, data, size < 1000 ? size : 1000);
        errno = ENOSPC;
        return -1;
    }
}

int main(int argc, char **argv)
{
    if (argc != 2) return 2;
    std::ifstream file(argv[1], std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    attempt("short and interrupted", Mode::short_, bytes.str());
    attempt("no progress", Mode::stuck, bytes.str());
    attempt("an error", Mode::failing, bytes.str());
    return 0;
}
