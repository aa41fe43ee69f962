#include "log/file.h"

#include <sys/stat.h>

namespace Log
{

File::File(std::string path) : _path(std::move(path))
{
    open();
}

File::~File()
{
    if (_stream != nullptr) fclose(_stream);
}

bool File::open()
{
    // "e": the descriptor must not leak into the programs that the server starts.
    _stream = fopen(_path.c_str(), "abe");
    return _stream != nullptr;
}

bool File::current() const
{
    struct stat open = {};
    struct stat present = {};
    return _stream != nullptr && fstat(fileno(_stream), &open) == 0 && stat(_path.c_str(), &present) == 0 &&
           open.st_dev == present.st_dev && open.st_ino == present.st_ino;
}

bool File::reopen()
{
    if (_stream != nullptr) fclose(_stream);
    _stream = nullptr;
    return open();
}

void File::line(const std::string &text)
{
    // A closed stream loses the line: the file was lost and nobody could reopen it.
    if (_stream == nullptr) return;
    fwrite(text.data(), 1, text.size(), _stream);
    fputc('\n', _stream);
    fflush(_stream);
}

void File::lines(const std::string &text)
{
    if (_stream == nullptr || text.empty()) return;
    fwrite(text.data(), 1, text.size(), _stream);
    fflush(_stream);
}

} // namespace Log
