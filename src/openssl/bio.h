#pragma once
#include "openssl/openssl.h"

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

} // namespace Norvander::OpenSSL
