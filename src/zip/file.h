#pragma once
#include "dynamic/archives.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace Norvander::Filter
{
class Result;
}

namespace Norvander::Zip
{

/**
 * One opened entry of a `ZipFile`, with a copy of what libzip knew about it
 * when it was opened. It must be destroyed before its archive. Moving it moves
 * the open entry; the moved-from object holds none and closes nothing.
 */
class File
{
public:
    /// Takes over `entry`; the name is copied, libzip's pointer to it is not kept.
    File(const Library &library, zip_file_t *entry, const zip_stat_t &information);
    File(File &&other) noexcept;
    File &operator=(File &&other) noexcept;
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    virtual ~File();

    /**
     * Pushes the uncompressed content, from where an earlier call stopped to the
     * end, in pieces of at most 8192 bytes that are valid only during each
     * `append`; nothing is flushed. Throws libzip's text when the data is bad.
     *
     * Beware of hostile archives: an entry of a few kilobytes can expand to
     * gigabytes, and this streams all of it. Check `size()` before reading, and
     * let `result` throw once it has taken enough: the exception ends the read.
     * A moved-from file reads nothing.
     */
    void read(Filter::Result &result);

    /// Empty when libzip reported no name.
    const std::string &name() const { return _name; }
    /// The `ZIP_STAT_*` bits of the fields below that libzip filled in.
    uint64_t valid() const { return _information.valid; }
    uint64_t index() const { return _information.index; }
    /// The uncompressed size as the archive declares it (not checked against the data before reading).
    uint64_t size() const { return _information.size; }
    uint64_t compressedSize() const { return _information.comp_size; }
    time_t modified() const { return _information.mtime; }
    uint32_t crc() const { return _information.crc; }
    uint16_t compressionMethod() const { return _information.comp_method; }
    uint16_t encryptionMethod() const { return _information.encryption_method; }
    uint32_t flags() const { return _information.flags; }

private:
    void close();

    const Library *_library;
    zip_file_t *_entry;
    std::string _name;
    zip_stat_t _information;
};

} // namespace Norvander::Zip
