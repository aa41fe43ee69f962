/*
 * Copies a context's cipher stack into a vector; a cipher string is first applied to a temporary
 * server context, whose list is then read.
 */
#include "openssl/sslcipherlist.h"

#include "openssl/sslcontext.h"

namespace Norvander::OpenSSL
{

SslCipherList::SslCipherList(const char *ciphers)
{
    SslContext temporary(0, 0);
    temporary.set_cipher_list(ciphers);
    OpenSSL::ERR_clear_error();
    initialize(temporary);
}

void SslCipherList::initialize(const SslContext &context)
{
    if (context.context() == nullptr) return;
    // The stack belongs to the context, but the ciphers are static data of the library, so the
    // entries outlive a temporary context.
    auto *stack = reinterpret_cast<const OPENSSL_STACK *>(OpenSSL::SSL_CTX_get_ciphers(context.context()));
    if (stack == nullptr) return;
    const int count = OpenSSL::stack_num(stack);
    _ciphers.reserve(_ciphers.size() + static_cast<size_t>(count < 0 ? 0 : count));
    for (int index = 0; index < count; ++index)
        _ciphers.emplace_back(static_cast<const SSL_CIPHER *>(OpenSSL::stack_value(stack, index)));
}

} // namespace Norvander::OpenSSL
