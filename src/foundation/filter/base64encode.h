#pragma once
#include "foundation/filter/filter.h"
#include "openssl/base64.h"

namespace Norvander::Filter
{

/**
 * Base64 through OpenSSL's base64 BIO, as one unbroken line (a following Split
 * adds line breaks). The last group and its padding come out at flush() or
 * destruction. Throws the missing-entry-point error when OpenSSL is not there.
 */
class Base64Encode : public Filter
{
public:
    explicit Base64Encode(Result *next);
    ~Base64Encode() override;

    using Filter::process;
    size_t process(const char *data, size_t size, bool stable) override;
    size_t flush() override;

private:
    size_t drain();

    // The memory BIO is declared first so that the base64 BIO pushed onto it is freed first.
    OpenSSL::Bio _memory;
    OpenSSL::Bio _base64;
};

} // namespace Norvander::Filter
