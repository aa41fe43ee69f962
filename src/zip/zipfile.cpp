/*
 * Opens a zip archive from a path or from bytes and gives out its names and entries. Bytes pass
 * through a Tempfile whose descriptor libzip takes over once the archive is open. The other
 * methods work on that one archive handle, and each opened entry leaves as a File that closes
 * itself.
 */
#include "zip/zipfile.h"

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>
#include <utility>

namespace Norvander::Zip
{

namespace
{

constexpr int readOnly = 16; // ZIP_RDONLY

[[noreturn]] void throwOpenError(const Library &zip, int error, int system)
{
    char buffer[8192];
    if (zip.zip_error_to_str(buffer, sizeof buffer, error, system) < 0)
        throw std::runtime_error("For some reason zip_error_to_str returned something less than 0.");
    throw std::runtime_error(buffer);
}

// A short write is no failure by itself; only an error or a call that makes no progress is.
void writeAll(int fd, const char *data, size_t size)
{
    // Empty input is refused here, before libzip is asked to open an empty file.
    if (size == 0) throw std::runtime_error("the full buffer could not be written to disk");
    while (size > 0)
    {
        ssize_t written = write(fd, data, size);
        // A signal that came before any byte was written is no error, so the same bytes are tried
        // again.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) throw std::runtime_error("the full buffer could not be written to disk");
        // If 4096 of 10000 bytes were written, the next round starts there with 5904 left.
        data += written;
        size -= static_cast<size_t>(written);
    }
}

} // namespace

Tempfile::Tempfile() : _fd(open("/tmp", O_TMPFILE | O_RDWR, 0600))
{
    if (_fd < 0) throw std::runtime_error("failed to create temporary file");
}

Tempfile::~Tempfile()
{
    if (_fd >= 0) close(_fd);
}

int Tempfile::release()
{
    return std::exchange(_fd, -1);
}

ZipFile::ZipFile(const char *path) : _library(&library())
{
    const Library &zip = *_library;
    int error = 0;
    _archive = zip.zip_open(path, readOnly, &error);
    // errno is read right after the failed call, before another call can change it.
    if (_archive == nullptr) throwOpenError(zip, error, errno);
}

ZipFile::ZipFile(const char *data, size_t size)
{
    Tempfile file;
    writeAll(file.fd(), data, size);
    // libzip reads the archive from the start by itself: the offset may stay at the end.
    _library = &library();
    const Library &zip = *_library;
    int error = 0;
    _archive = zip.zip_fdopen(file.fd(), 0, &error);
    // On a failure the Tempfile still owns the descriptor and closes it while the exception
    // unwinds. Releasing it earlier would leak it here, and not releasing it after success would
    // close it twice.
    if (_archive == nullptr) throwOpenError(zip, error, errno);
    // zip_close closes it from now on, which removes the file.
    file.release();
}

ZipFile::~ZipFile()
{
    if (_archive != nullptr) _library->zip_close(_archive);
}

size_t ZipFile::size() const
{
    int count = _library->zip_get_num_files(_archive);
    // A negative count is libzip's error value; as 0 it makes the loops below run not at all.
    return count < 0 ? 0 : static_cast<size_t>(count);
}

File ZipFile::file(size_t index) const
{
    const Library &zip = *_library;
    zip_stat_t information{};
    // The record is read before the entry is opened, so a failure here leaves no open entry
    // behind.
    if (zip.zip_stat_index(_archive, index, 0, &information) != 0) throwError();
    zip_file_t *entry = zip.zip_fopen_index(_archive, index, 0);
    if (entry == nullptr) throwError();
    return File(zip, entry, information);
}

std::shared_ptr<File> ZipFile::sharedFile(size_t index) const
{
    return std::make_shared<File>(file(index));
}

std::vector<std::string> ZipFile::fileNames() const
{
    const Library &zip = *_library;
    size_t count = size();
    std::vector<std::string> names;
    names.reserve(count);
    zip_stat_t information;
    zip.zip_stat_init(&information);
    for (size_t index = 0; index < count; ++index)
    {
        // Skipping an entry shifts the names after it: if entry 1 of three cannot be read,
        // names[1] belongs to entry 2.
        if (zip.zip_stat_index(_archive, index, 0, &information) != 0) continue;
        names.emplace_back(information.name ? information.name : "");
    }
    return names;
}

std::vector<File> ZipFile::files() const
{
    size_t count = size();
    std::vector<File> entries;
    entries.reserve(count);
    for (size_t index = 0; index < count; ++index)
        entries.push_back(file(index));
    return entries;
}

void ZipFile::throwError() const
{
    // The text describes the archive's latest error, so call this directly after the failed call.
    throw std::runtime_error(_library->zip_strerror(_archive));
}

} // namespace Norvander::Zip
