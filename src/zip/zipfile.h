#pragma once
/*
 * Read-only access to zip archives through libzip, which is opened at run time
 * (dynamic/archives.h). A `ZipFile` opens an archive from a path or from bytes
 * in memory, lists its entries and opens them by index as `File` objects, which
 * stream their uncompressed content into a filter chain.
 *
 * Bytes in memory are written once to an unnamed file in /tmp that libzip then
 * owns: it vanishes when the archive is closed, and no second copy stays in
 * memory. Every failure is a std::runtime_error with libzip's own text; a
 * missing libzip fails every call with "Method zip_open not found ...". Nothing
 * is logged.
 *
 * An archive and the entries taken from it belong to one thread. Entries must
 * be destroyed before their archive. Archives are outside input: read the
 * safety note at `File::read` before streaming an entry.
 *
 * Read-only zip archives (namespace `Norvander::Zip`) over libzip opened through `dynamic`: `ZipFile` from a path
 * or from bytes written once to an unnamed `O_TMPFILE` file in /tmp (`Tempfile`, handed to libzip), entry names and
 * entries by index; `File`, one open entry with a copy of its information record, streaming its content into a
 * `Filter::Result` in pieces of at most 8192 bytes; libzip's texts as runtime errors; one thread per archive.
 *
 * It links: dynamic, foundation_filter.
 */
#include "dynamic/archives.h"
#include "zip/file.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace Norvander::Zip
{

/// An unnamed file in /tmp, closed (and so removed) with its last descriptor.
class Tempfile
{
public:
    /// Throws "failed to create temporary file".
    Tempfile();
    Tempfile(const Tempfile &) = delete;
    Tempfile &operator=(const Tempfile &) = delete;
    virtual ~Tempfile();

    int fd() const { return _fd; }
    /// Hands the descriptor over; the object then closes nothing.
    int release();

private:
    int _fd = -1;
};

class ZipFile
{
public:
    /// Opens the archive at `path` read-only.
    explicit ZipFile(const char *path);
    /// Opens an archive held in memory; `data` need not live beyond the call.
    ZipFile(const char *data, size_t size);
    ZipFile(const ZipFile &) = delete;
    ZipFile &operator=(const ZipFile &) = delete;
    virtual ~ZipFile();

    /// The number of entries.
    size_t size() const;
    /// Opens entry `index`; throws the archive's error text when it cannot.
    File file(size_t index) const;
    std::shared_ptr<File> sharedFile(size_t index) const;
    /// The names in index order; an entry whose information cannot be read is left out.
    std::vector<std::string> fileNames() const;
    /// Every entry, opened in index order; the first that cannot be opened throws.
    std::vector<File> files() const;
    [[noreturn]] void throwError() const;

private:
    const Library *_library = nullptr;
    zip_t *_archive = nullptr;
};

} // namespace Norvander::Zip
