#pragma once
#include "openssl/openssl.h"

#include <cstddef>
#include <string>

namespace Norvander::OpenSSL
{

/**
 * Owns one BIO and frees that BIO alone (not the chain it may be pushed onto).
 * A failed allocation leaves it holding null. Used by one thread at a time.
 */
class Bio
{
public:
    /// BIO_new(method).
    explicit Bio(const BIO_METHOD *method);
    /// Takes over a BIO made otherwise (BIO_new_mem_buf); null is allowed.
    explicit Bio(BIO *bio) : _bio(bio) {}
    Bio(Bio &&other) noexcept;
    Bio &operator=(Bio &&other) noexcept;
    Bio(const Bio &) = delete;
    Bio &operator=(const Bio &) = delete;
    virtual ~Bio();

    BIO *bio() const { return _bio; }

private:
    BIO *_bio;
};

/**
 * Base64 of RFC 4648 (standard alphabet, "=" padding) through OpenSSL's base64
 * BIO. Never throws for bad input: a decode yields what it could read, a failed
 * encode yields an empty string. Without OpenSSL the wrappers' not-found
 * exception passes through.
 */
class Base64
{
public:
    /// One line, or OpenSSL's form with a line feed after every 64 characters and at the end.
    static std::string encode(const char *data, size_t size, bool newlines = false);
    /// Accepts line breaks when the input holds a line feed.
    static std::string decode(const char *data, size_t size);

    static std::string encode(const std::string &data, bool newlines = false)
    {
        return encode(data.data(), data.size(), newlines);
    }
    static std::string decode(const std::string &data) { return decode(data.data(), data.size()); }
};

/// The URL and file name safe alphabet ("-" and "_"), written without padding, read with or without it.
class UrlSafeBase64
{
public:
    static std::string encode(const char *data, size_t size);
    static std::string decode(const char *data, size_t size);

    static std::string encode(const std::string &data) { return encode(data.data(), data.size()); }
    static std::string decode(const std::string &data) { return decode(data.data(), data.size()); }
};

} // namespace Norvander::OpenSSL
