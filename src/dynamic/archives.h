#pragma once
/*
 * The libraries of the record files and archives, opened at run time: liblz4
 * (block compression of record files), libzip (the zip reader) and libmagic
 * (content-type detection). liblz4 is bound wrapper by wrapper on first call;
 * libzip and libmagic are library objects holding their bindings as members.
 * A missing libmagic leaves every binding empty and throws nothing. Any thread;
 * the objects made through them are the caller's.
 */
#include "dynamic/entrypoint.h"

#include <cstddef>
#include <cstdint>
#include <ctime>

namespace Ferrolyn
{

namespace Dynamic = Norvander::Dynamic;

const Dynamic::Library &library();
bool valid();

// clang-format off
inline constexpr auto LZ4_compress_HC = &Dynamic::Required<library, "LZ4_compress_HC",
    int(const char *source, char *destination, int size, int capacity, int level)>::call;
inline constexpr auto LZ4_decompress_safe = &Dynamic::Required<library, "LZ4_decompress_safe",
    int(const char *source, char *destination, int size, int capacity)>::call;
// clang-format on
/// Absent from old releases: test valid() first.
inline const Dynamic::OptionalFunction<int()> &LZ4_versionNumber()
{
    return Dynamic::optional<library, "LZ4_versionNumber", int()>();
}

} // namespace Ferrolyn

namespace Norvander::Zip
{

struct zip_t;
struct zip_file_t;

/// libzip 1.x's entry-information record, laid out as its public header has it.
struct zip_stat_t
{
    uint64_t valid; // which of the fields below libzip filled in
    const char *name;
    uint64_t index;
    uint64_t size;
    uint64_t comp_size;
    time_t mtime;
    uint32_t crc;
    uint16_t comp_method;
    uint16_t encryption_method;
    uint32_t flags;
};

/// libzip with its twelve entry points bound on construction (which throws when one is missing).
class Library : public Dynamic::Library
{
public:
    Library();

    template <typename Sig> using Entry = Dynamic::Function<Sig>;
    // Bound in this order, so a missing library reports zip_open.
    Entry<zip_t *(const char *path, int flags, int *error)> zip_open{*this, "zip_open"};
    Entry<zip_t *(int fd, int flags, int *error)> zip_fdopen{*this, "zip_fdopen"};
    Entry<int(zip_t *)> zip_get_num_files{*this, "zip_get_num_files"};
    Entry<void(zip_stat_t *)> zip_stat_init{*this, "zip_stat_init"};
    Entry<const char *(zip_t *)> zip_strerror{*this, "zip_strerror"};
    Entry<int(char *buffer, uint64_t size, int zipError, int systemError)> zip_error_to_str{*this, "zip_error_to_str"};
    Entry<int(zip_t *)> zip_close{*this, "zip_close"};
    Entry<int(zip_t *, uint64_t index, uint32_t flags, zip_stat_t *)> zip_stat_index{*this, "zip_stat_index"};
    Entry<const char *(zip_file_t *)> zip_file_strerror{*this, "zip_file_strerror"};
    Entry<zip_file_t *(zip_t *, uint64_t index, uint32_t flags)> zip_fopen_index{*this, "zip_fopen_index"};
    Entry<int(zip_file_t *)> zip_fclose{*this, "zip_fclose"};
    Entry<int64_t(zip_file_t *, void *buffer, uint64_t size)> zip_fread{*this, "zip_fread"};
};

/// The process-wide binding, made on first use; a construction that threw is tried again at the next call.
const Library &library();

} // namespace Norvander::Zip

namespace Norvander::Magic
{

struct magic_set;
using magic_t = magic_set *;

/// libmagic and its six optional bindings, all empty when it did not load.
class LibMagic
{
public:
    LibMagic();
    LibMagic(const LibMagic &) = delete;
    LibMagic &operator=(const LibMagic &) = delete;
    virtual ~LibMagic() = default;

    Dynamic::Library library;
    template <typename Sig> using Entry = Dynamic::OptionalFunction<Sig>;
    Entry<magic_t(int flags)> magic_open{library, "magic_open"};
    Entry<void(magic_t)> magic_close{library, "magic_close"};
    Entry<int(magic_t, const char *database)> magic_load{library, "magic_load"};
    Entry<const char *(magic_t, const char *path)> magic_file{library, "magic_file"};
    Entry<const char *(magic_t, const void *data, size_t size)> magic_buffer{library, "magic_buffer"};
    Entry<const char *(magic_t, int fd)> magic_descriptor{library, "magic_descriptor"};
};

const LibMagic &library();

} // namespace Norvander::Magic
