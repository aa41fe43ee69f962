/*
 * Implements sole ownership of a BIO: moving transfers the pointer, assignment swaps the two, and
 * destruction frees a non-null one.
 */
#include "openssl/bio.h"

#include <utility>

namespace Norvander::OpenSSL
{

Bio::Bio(const BIO_METHOD *method) : _bio(OpenSSL::BIO_new(method)) {}

Bio::Bio(Bio &&other) noexcept : _bio(std::exchange(other._bio, nullptr)) {}

Bio &Bio::operator=(Bio &&other) noexcept
{
    std::swap(_bio, other._bio);
    return *this;
}

Bio::~Bio()
{
    if (_bio != nullptr) OpenSSL::BIO_free(_bio);
}

} // namespace Norvander::OpenSSL
