#pragma once
#include "dynamic/function.h"
#include "dynamic/library.h"

#include <cstddef>
#include <string>
#include <vector>

namespace Tessarin::Internal
{

/**
 * The template language's own OpenSSL: libssl opened by itself (nothing is
 * shared with the rest of the program's OpenSSL layer), with the one-shot
 * digests and the BIO calls of base64, found through libssl's libcrypto. Whether
 * it is there is decided once, at the first `instance()`, for the life of the
 * process; without it the digest and base64 modifiers and the "base64" escaper
 * do not exist. A missing entry point throws std::bad_function_call when called.
 */
class OpenSSL
{
public:
    using Digest = unsigned char *(const unsigned char *data, size_t size, unsigned char *output);

    /// The process-wide binding, opened at its first use on any thread.
    static const OpenSSL &instance();

    /// The file names tried in order; the first that opens is used.
    static const std::vector<std::string> &candidates();

    /// Tries `candidates` in order; they must outlive the binding.
    explicit OpenSSL(const std::vector<std::string> &candidates);
    OpenSSL(const OpenSSL &) = delete;
    OpenSSL &operator=(const OpenSSL &) = delete;

    bool available() const { return _library.valid(); }
    /// The loader's report of the last attempt when nothing opened.
    const std::string &error() const { return _library.error(); }
    /// The candidate that opened, or the last one tried.
    const char *name() const { return _name; }

private:
    // Before the library: opening it sets the name.
    const char *_name = nullptr;
    Norvander::Dynamic::Library _library;

public:
    Norvander::Dynamic::OptionalFunction<Digest> md5;
    Norvander::Dynamic::OptionalFunction<Digest> sha1;
    Norvander::Dynamic::OptionalFunction<Digest> sha256;
    Norvander::Dynamic::OptionalFunction<Digest> sha512;
    Norvander::Dynamic::OptionalFunction<void *(const void *method)> bioNew;
    Norvander::Dynamic::OptionalFunction<void *(const void *buffer, int length)> bioNewMemBuf;
    Norvander::Dynamic::OptionalFunction<const void *()> bioFBase64;
    Norvander::Dynamic::OptionalFunction<const void *()> bioSMem;
    Norvander::Dynamic::OptionalFunction<void(void *bio, int flags)> bioSetFlags;
    Norvander::Dynamic::OptionalFunction<void *(void *bio, void *append)> bioPush;
    Norvander::Dynamic::OptionalFunction<int(void *bio, const void *data, int length)> bioWrite;
    Norvander::Dynamic::OptionalFunction<int(void *bio, void *buffer, int length)> bioRead;
    Norvander::Dynamic::OptionalFunction<int(const void *bio, int flags)> bioTestFlags;
    Norvander::Dynamic::OptionalFunction<void(void *bio)> bioFreeAll;
    // OpenSSL declares the result long; reading it as int would cut a memory BIO's length.
    Norvander::Dynamic::OptionalFunction<long(void *bio, int command, long number, void *pointer)> bioCtrl;
};

} // namespace Tessarin::Internal
