/*
 * Bytes written to the base64 BIO land as text in the memory BIO beneath it, and drain() hands
 * that text to the next sink. process() drains after its writes, while flush() first makes the BIO
 * close its last group.
 */
#include "foundation/filter/base64encode.h"

#include "openssl/constants.h"
#include "openssl/openssl.h"

#include <algorithm>
#include <climits>

namespace Norvander::Filter
{

namespace
{
constexpr int resetControl = 1; // BIO_CTRL_RESET
}

Base64Encode::Base64Encode(Result *next) : Filter(next), _memory(OpenSSL::BIO_s_mem()), _base64(OpenSSL::BIO_f_base64())
{
    OpenSSL::BIO_set_flags(_base64.bio(), OpenSSL::Constants::BioFlagsBase64NoNewline);
    OpenSSL::BIO_push(_base64.bio(), _memory.bio());
}

Base64Encode::~Base64Encode()
{
    flush();
}

size_t Base64Encode::drain()
{
    char *data = nullptr;
    // The pointer leads into the memory BIO's own storage, so the text is passed on as not stable
    // and the BIO is reset only after append() has returned.
    long size = OpenSSL::BIO_ctrl(_memory.bio(), OpenSSL::Constants::BioControlInfo, 0, &data);
    if (size <= 0) return 0;
    size_t passed = next->append(data, static_cast<size_t>(size), false);
    OpenSSL::BIO_ctrl(_memory.bio(), resetControl, 0, nullptr);
    return passed;
}

size_t Base64Encode::process(const char *data, size_t size, bool)
{
    size_t taken = 0;
    while (taken < size)
    {
        int slice = static_cast<int>(std::min<size_t>(size - taken, INT_MAX));
        int written = OpenSSL::BIO_write(_base64.bio(), data + taken, slice);
        if (written > 0)
        {
            taken += static_cast<size_t>(written);
            continue;
        }
        if (OpenSSL::BIO_test_flags(_base64.bio(), OpenSSL::Constants::BioFlagsShouldRetry) == 0) return taken;
    }
    return drain();
}

size_t Base64Encode::flush()
{
    // Must come before drain(): a remainder such as "ab" becomes "YWI=" only at this point.
    OpenSSL::BIO_ctrl(_base64.bio(), OpenSSL::Constants::BioControlFlush, 0, nullptr);
    size_t passed = drain();
    return passed + next->flush();
}

} // namespace Norvander::Filter
