/*
 * Converts bytes to and from base64 by pushing OpenSSL's base64 filter BIO onto a memory BIO:
 * encoding writes through the filter and collects the text from memory, decoding reads through it
 * from the input buffer. Input that has line feeds and an overlong line is first copied with extra
 * feeds. The URL-safe variant swaps two characters and handles the padding around those same two
 * calls.
 */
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

namespace
{

// OpenSSL's line reader skips a line of 1024 bytes or more met before the data, as it skips header lines, so a
// long base64 line followed by a line feed decoded to nothing. Line feeds inside the data are ignored: long lines are
// broken before the reader sees them.
constexpr size_t longestLine = 512;

bool hasLongLine(const char *data, size_t size)
{
    for (size_t start = 0; start < size;)
    {
        const auto *feed = static_cast<const char *>(std::memchr(data + start, '\n', size - start));
        const size_t end = feed == nullptr ? size : static_cast<size_t>(feed - data);
        // A line of exactly 512 characters passes; 513 count as long, whether or not a line feed
        // ends them.
        if (end - start > longestLine) return true;
        start = end + 1;
    }
    return false;
}

std::string withShortLines(const char *data, size_t size)
{
    std::string text;
    // Each added line feed follows 512 characters, so size / longestLine bounds their number: 1100
    // characters without a feed get 2, after 512 and 1024.
    text.reserve(size + size / longestLine + 1);
    size_t column = 0;
    for (size_t i = 0; i < size; ++i)
    {
        if (column == longestLine)
        {
            text.push_back('\n');
            column = 0;
        }
        text.push_back(data[i]);
        column = data[i] == '\n' ? 0 : column + 1;
    }
    return text;
}

} // namespace

Bio::Bio(const BIO_METHOD *method) : _bio(OpenSSL::BIO_new(method)) {}

Bio::Bio(Bio &&other) noexcept : _bio(std::exchange(other._bio, nullptr)) {}

Bio &Bio::operator=(Bio &&other) noexcept
{
    // The previous BIO moves to other, whose destructor frees it.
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
    // Bytes short of a group of three wait in the filter until the flush: of 4 bytes, the last
    // comes out here as two characters and two padding signs.
    OpenSSL::BIO_ctrl(filter.bio(), C::BioControlFlush, 0, nullptr);
    char *text = nullptr;
    const long length = OpenSSL::BIO_ctrl(memory.bio(), C::BioControlInfo, 0, &text);
    if (text == nullptr || length <= 0) return {};
    // text points into the memory BIO's own buffer, so it is copied before memory is destroyed.
    return std::string(text, static_cast<size_t>(length));
}

std::string Base64::decode(const char *data, size_t size)
{
    std::string result;
    result.reserve(size * 4 / 5);
    const bool lines = std::memchr(data, '\n', size) != nullptr;
    // Declared before the memory BIO, which reads straight from this buffer and must not outlive
    // it.
    std::string broken;
    if (lines && hasLongLine(data, size))
    {
        broken = withShortLines(data, size);
        data = broken.data();
        size = broken.size();
    }
    // The memory BIO only reads the buffer it is given.
    Bio memory(OpenSSL::BIO_new_mem_buf(const_cast<char *>(data), static_cast<int>(std::min<size_t>(size, INT_MAX))));
    Bio filter(OpenSSL::BIO_f_base64());
    if (filter.bio() == nullptr || memory.bio() == nullptr) return result;
    // Without a line feed the filter has to take the input as a single line, which is why only
    // input with feeds is checked for long ones.
    if (!lines) OpenSSL::BIO_set_flags(filter.bio(), C::BioFlagsBase64NoNewline);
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
    // Restores the padding that encode() cut: the 3 characters -_8 become +/8= and 2 characters
    // get two signs; a multiple of 4 stays as it is.
    if (text.size() % 4 != 0) text.append(4 - text.size() % 4, '=');
    return Base64::decode(text);
}

} // namespace Norvander::OpenSSL
