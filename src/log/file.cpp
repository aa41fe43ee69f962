#include "log/file.h"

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

} // namespace Log
