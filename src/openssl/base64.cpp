#include "openssl/base64.h"

#include "openssl/constants.h"
#include "openssl/openssl.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

namespace Norvander::OpenSSL
{

namespace C = Constants;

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

std::string Base64::encode(const char *data, size_t size, bool newlines)
{
    Bio filter(OpenSSL::BIO_f_base64());
    Bio memory(OpenSSL::BIO_s_mem());
    if (filter.bio() == nullptr || memory.bio() == nullptr) return {};
    if (!newlines) OpenSSL::BIO_set_flags(filter.bio(), C::BioFlagsBase64NoNewline);
    OpenSSL::BIO_push(filter.bio(), memory.bio());
    while (size > 0)
    {
        const int chunk = static_cast<int>(std::min<size_t>(size, INT_MAX));
        const int written = OpenSSL::BIO_write(filter.bio(), data, chunk);
        if (written <= 0)
        {
            if (OpenSSL::BIO_test_flags(filter.bio(), C::BioFlagsShouldRetry) == 0) return {};
            continue;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    OpenSSL::BIO_ctrl(filter.bio(), C::BioControlFlush, 0, nullptr);
    char *text = nullptr;
    const long length = OpenSSL::BIO_ctrl(memory.bio(), C::BioControlInfo, 0, &text);
    if (text == nullptr || length <= 0) return {};
    return std::string(text, static_cast<size_t>(length));
}

std::string Base64::decode(const char *data, size_t size)
{
    std::string result;
    result.reserve(size * 4 / 5);
    // The memory BIO only reads the buffer it is given.
    Bio memory(OpenSSL::BIO_new_mem_buf(const_cast<char *>(data), static_cast<int>(std::min<size_t>(size, INT_MAX))));
    Bio filter(OpenSSL::BIO_f_base64());
    if (filter.bio() == nullptr || memory.bio() == nullptr) return result;
    if (std::memchr(data, '\n', size) == nullptr) OpenSSL::BIO_set_flags(filter.bio(), C::BioFlagsBase64NoNewline);
    OpenSSL::BIO_push(filter.bio(), memory.bio());
    char block[4096];
    for (;;)
    {
        const int got = OpenSSL::BIO_read(filter.bio(), block, sizeof(block));
        if (got < 1) break;
        result.append(block, static_cast<size_t>(got));
    }
    return result;
}

std::string UrlSafeBase64::encode(const char *data, size_t size)
{
    std::string text = Base64::encode(data, size, false);
    std::replace(text.begin(), text.end(), '+', '-');
    std::replace(text.begin(), text.end(), '/', '_');
    if (auto padding = text.find('='); padding != std::string::npos) text.resize(padding);
    return text;
}

std::string UrlSafeBase64::decode(const char *data, size_t size)
{
    std::string text(data, size);
    std::replace(text.begin(), text.end(), '-', '+');
    std::replace(text.begin(), text.end(), '_', '/');
    if (text.size() % 4 != 0) text.append(4 - text.size() % 4, '=');
    return Base64::decode(text);
}

} // namespace Norvander::OpenSSL
