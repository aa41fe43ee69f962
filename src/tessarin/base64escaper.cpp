#include "tessarin/escaper.h"
#include "tessarin/openssl.h"

#include <algorithm>
#include <climits>
#include <memory>

namespace Tessarin::Internal
{

namespace
{

// OpenSSL's constants, from its headers.
constexpr int noNewlines = 0x100;
constexpr int shouldRetry = 0x08;
constexpr int flush = 11;
constexpr int info = 3;

/// Frees a BIO chain, also when a missing entry point throws half-way.
struct Chain
{
    const OpenSSL &ssl;
    void *bio = nullptr;

    Chain(const OpenSSL &ssl, void *bio) : ssl(ssl), bio(bio) {}
    Chain(const Chain &) = delete;
    Chain &operator=(const Chain &) = delete;
    ~Chain()
    {
        if (bio != nullptr && ssl.bioFreeAll.valid()) ssl.bioFreeAll(bio);
    }
};

/// Pushes the base64 filter on the chain and returns the new top, or null when the filter could not be made.
void *base64On(const OpenSSL &ssl, Chain &chain)
{
    void *filter = ssl.bioNew(ssl.bioFBase64());
    if (filter == nullptr) return nullptr;
    ssl.bioSetFlags(filter, noNewlines);
    chain.bio = ssl.bioPush(filter, chain.bio);
    return chain.bio;
}

} // namespace

std::string &Base64Escaper::encode(std::string &text) const
{
    if (text.empty()) return text;
    const OpenSSL &ssl = OpenSSL::instance();
    Chain chain(ssl, ssl.bioNew(ssl.bioSMem()));
    void *sink = chain.bio;
    if (sink == nullptr || base64On(ssl, chain) == nullptr)
    {
        text.clear();
        return text;
    }
    for (size_t done = 0; done < text.size();)
    {
        const int length = int(std::min<size_t>(text.size() - done, INT_MAX));
        const int written = ssl.bioWrite(chain.bio, text.data() + done, length);
        if (written > 0)
            done += size_t(written);
        else if (written < 0 || ssl.bioTestFlags(chain.bio, shouldRetry) == 0)
            break;
    }
    ssl.bioCtrl(chain.bio, flush, 0, nullptr);
    char *data = nullptr;
    const long length = ssl.bioCtrl(sink, info, 0, &data);
    if (data != nullptr && length > 0)
        text.assign(data, size_t(length));
    else
        text.clear();
    return text;
}

std::string &Base64Escaper::decode(std::string &text) const
{
    const OpenSSL &ssl = OpenSSL::instance();
    // The memory source reads the bytes in place, so it gets a copy while the text is refilled.
    const std::string input(std::move(text));
    text.clear();
    Chain chain(ssl, ssl.bioNewMemBuf(input.data(), int(std::min<size_t>(input.size(), INT_MAX))));
    if (chain.bio == nullptr || base64On(ssl, chain) == nullptr) return text;
    char buffer[8192];
    for (;;)
    {
        const int read = ssl.bioRead(chain.bio, buffer, int(sizeof(buffer)));
        if (read > 0)
            text.append(buffer, size_t(read));
        else if (read == 0 || ssl.bioTestFlags(chain.bio, shouldRetry) == 0)
            break;
    }
    return text;
}

} // namespace Tessarin::Internal
