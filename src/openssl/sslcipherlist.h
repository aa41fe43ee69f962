#pragma once
#include "openssl/sslcipher.h"

#include <vector>

namespace Norvander::OpenSSL
{

class SslContext;

/// The cipher suites a context enables, in OpenSSL's order.
class SslCipherList
{
public:
    SslCipherList() = default;
    explicit SslCipherList(const SslContext &context) { initialize(context); }
    /**
     * What a cipher string selects on a fresh server context; a string that
     * selects nothing gives the library's default list.
     */
    explicit SslCipherList(const char *ciphers);

    /// Appends the context's ciphers.
    void initialize(const SslContext &context);

    size_t size() const { return _ciphers.size(); }
    bool empty() const { return _ciphers.empty(); }
    std::vector<SslCipher>::const_iterator begin() const { return _ciphers.begin(); }
    std::vector<SslCipher>::const_iterator end() const { return _ciphers.end(); }

private:
    std::vector<SslCipher> _ciphers;
};

/// Has no effect: lists are not merged.
inline void merge(const SslCipherList &) {}

} // namespace Norvander::OpenSSL
