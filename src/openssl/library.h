#pragma once
/*
 * The one OpenSSL library object of the process, reached by the wrappers only
 * (through the accessor in openssl.cpp). It reuses an OpenSSL already loaded
 * with global symbols, else opens the first loadable libssl of `versions`.
 * For the pre-1.1 series it runs the global initialisation and installs a
 * locking callback at construction, and tears both down at exit when it opened
 * the library itself.
 */
#include "dynamic/library.h"

#include <mutex>
#include <vector>

namespace Norvander::OpenSSL
{

/// The candidate libssl file names, most preferred first, null-terminated.
extern const char *versions[];

class Library : public Dynamic::Library
{
public:
    Library();
    ~Library() override;

    /// One mutex per 1.0 lock number; empty unless this object installed its callback.
    std::vector<std::mutex> mutexes;
    /// True for a library of the pre-1.1 series.
    bool legacy = false;
};

} // namespace Norvander::OpenSSL
