#include "foundation/filter/base64decode.h"

#include "openssl/constants.h"
#include "openssl/openssl.h"

#include <algorithm>
#include <array>
#include <climits>

namespace Norvander::Filter
{

namespace
{

// A table rather than range tests: on base64 text the tests mispredict and cost
// more than the decoding itself.
constexpr std::array<bool, 256> alphabetTable()
{
    std::array<bool, 256> table{};
    for (const char *c = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"; *c != '\0'; ++c)
        table[static_cast<unsigned char>(*c)] = true;
    return table;
}

constexpr std::array<bool, 256> alphabet = alphabetTable();

// How many bytes at `data` belong to the alphabet; eight at a time while they
// all do, without a branch per byte.
size_t alphabetSpan(const char *data, size_t size)
{
    size_t span = 0;
    for (; span + 8 <= size; span += 8)
    {
        bool all = true;
        for (size_t i = 0; i < 8; ++i)
            all &= alphabet[static_cast<unsigned char>(data[span + i])];
        if (!all) break;
    }
    while (span < size && alphabet[static_cast<unsigned char>(data[span])])
        ++span;
    return span;
}

} // namespace

Base64Decode::Base64Decode(bool lines, Result *next)
    : Filter(next), _memory(OpenSSL::BIO_s_mem()), _base64(OpenSSL::BIO_f_base64()), _lines(lines)
{
    if (!lines) OpenSSL::BIO_set_flags(_base64.bio(), OpenSSL::Constants::BioFlagsBase64NoNewline);
    OpenSSL::BIO_push(_base64.bio(), _memory.bio());
}

Base64Decode::~Base64Decode()
{
    flush();
}

size_t Base64Decode::write(const char *data, size_t size)
{
    while (size > 0)
    {
        int slice = static_cast<int>(std::min<size_t>(size, INT_MAX / 4 * 4));
        if (OpenSSL::BIO_write(_memory.bio(), data, slice) <= 0) break;
        data += slice;
        size -= static_cast<size_t>(slice);
    }
    return read();
}

size_t Base64Decode::read()
{
    size_t total = 0;
    for (;;)
    {
        char buffer[4096];
        int read = OpenSSL::BIO_read(_base64.bio(), buffer, sizeof buffer);
        if (read <= 0) break;
        total += next->append(buffer, static_cast<size_t>(read), false);
    }
    return total;
}

size_t Base64Decode::process(const char *data, size_t size, bool)
{
    if (_lines) return write(data, size);
    size_t total = 0;
    if (!_group.empty())
    {
        size_t taken = std::min(size, 4 - _group.size());
        _group.append(data, taken);
        data += taken;
        size -= taken;
        if (_group.size() < 4) return 0;
        total += write(_group.data(), 4);
        _group.clear();
    }
    while (size >= 4)
    {
        // Runs of whole groups of the alphabet go to the BIO in one write. A group
        // with padding or a byte outside the alphabet goes alone: the BIO decodes
        // what one write gives it as a block, so such a group would otherwise turn
        // into zero bytes or take its neighbours down with it, depending on where
        // the input was cut.
        size_t plain = alphabetSpan(data, size);
        size_t groups = plain >= 4 ? plain - plain % 4 : 4;
        total += write(data, groups);
        data += groups;
        size -= groups;
    }
    _group.assign(data, size);
    return total;
}

} // namespace Norvander::Filter
