#pragma once
/*
 * Optional C libraries opened while the program runs.
 *
 * Every C library beyond libc, libev and libfastjson (OpenSSL, the SQL clients,
 * zlib, lz4, libxml2, libidn, ...) is opened through a `Library` from a list of
 * candidate file names, and each entry point is bound the first time it is called
 * (see function.h). A host without the library still runs the program: only the
 * features that need it fail, when they are used.
 *
 * A `Library` and every binding made from it share one `Handle`; the library is
 * closed when the last of them is gone. Objects may be built and destroyed on any
 * thread. Users keep a function-local static `Library` per library and a
 * function-local static binding per entry point.
 *
 * Optional C libraries opened at run time from candidate file names, entry points bound on first call; the
 * candidate lists, accessors and entry points of every optional library (SQL clients, key-value clients, libxml2,
 * liblz4, libzip with its entry-information record `zip_stat_t` laid out as libzip 1.x has it, libmagic, libidn,
 * MagickWand).
 *
 * It links: libdl; libxml2's headers for its types only.
 */
#include <memory>
#include <string>

namespace Norvander::Dynamic
{

/**
 * The loader handle of one dlopen. Never copied; shared by the library and its
 * bindings.
 */
class Handle
{
public:
    /// Opens `name` (the running program when null) with these dlopen flags; `name` is not copied.
    explicit Handle(const char *name, int flags);
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    virtual ~Handle();

    void *handle;
    bool named;
    const char *name;
};

/// The dlopen flags every open uses.
int openFlags();

/// Asks for a library that stays mapped until the process ends, also once its last holder is gone.
struct Resident
{
};

class Library
{
public:
    /// The running program itself, with every library loaded into it globally.
    Library();
    /// One file; on failure error() holds the loader's report.
    explicit Library(const char *name);
    /// The first name of a null-terminated candidate list that opens; error() stays empty.
    explicit Library(const char **versions);
    /// The same, kept mapped for the rest of the process.
    Library(const char **versions, Resident);

    Library(Library &&other) noexcept;
    Library &operator=(Library &&other) noexcept;
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;
    virtual ~Library();

    bool valid() const { return _handle && _handle->handle != nullptr; }
    void *handle() const { return _handle ? _handle->handle : nullptr; }
    bool named() const { return _handle ? _handle->named : false; }
    const std::string &error() const { return _error; }

    /// The share that bindings take, so the library outlives this object if they do.
    const std::shared_ptr<Handle> &share() const { return _handle; }

private:
    std::shared_ptr<Handle> _handle;
    std::string _error;
};

} // namespace Norvander::Dynamic
