/*
 * Forwards calls to a libssl found at run time, through function pointers looked up by name in a
 * shared handle. The handle is stored first with openssl(); each wrapper then looks up its symbol
 * on its first call and keeps the result in a function-local static. valid() tells whether the
 * required symbols are present and should be asked before the wrappers are used. A few wrappers
 * test their binding and return 0 or null when the symbol is absent, while the others call
 * straight through.
 */
#include "amqp/openssl.h"
#include "amqp/function.h"
#include <atomic>

namespace AMQP
{

namespace
{

// Atomic because one thread may store the handle while others load it for a first binding.
std::atomic<void *> library{nullptr};

} // namespace

// A later store does not rebind anything: wrappers that have already run, and the answer of
// valid(), keep what they found with the earlier handle.
void openssl(void *handle)
{
    library.store(handle);
}

namespace OpenSSL
{

// Each wrapper binds on its first call from the handle stored at that moment; a missing symbol stays missing.
#define AMQP_BIND(name, signature) static const Function<signature> function(library.load(), #name)

bool valid()
{
    // Computed once and then kept, so calling this before openssl() fixes an answer based on the
    // null handle for the rest of the process.
    static const bool complete = []
    {
        // Loaded once so that all names are looked up in the same library, even if another handle
        // is stored meanwhile.
        void *handle = library.load();
        // SSL_up_ref, SSL_get0_param and the two X509_VERIFY_PARAM setters are left out of this
        // list; their wrappers return 0 or null when the symbol is missing.
        const char *required[] = {"SSL_CTX_new",
                                  "SSL_CTX_free",
                                  "SSL_CTX_ctrl",
                                  "SSL_CTX_set_default_verify_paths",
                                  "SSL_new",
                                  "SSL_free",
                                  "SSL_set_fd",
                                  "SSL_set_connect_state",
                                  "SSL_ctrl",
                                  "SSL_do_handshake",
                                  "SSL_read",
                                  "SSL_write",
                                  "SSL_pending",
                                  "SSL_shutdown",
                                  "SSL_get_error",
                                  "ERR_clear_error",
                                  "ERR_print_errors_cb",
                                  "SSL_get_verify_result"};
        // The void() signature is a placeholder: the lookup result is tested and nothing is called
        // through it.
        for (const char *name : required)
            if (!Function<void()>(handle, name)) return false;
        // Either name is enough, which matches the fallback inside TLS_client_method below.
        return Function<void()>(handle, "TLS_client_method").valid() ||
               Function<void()>(handle, "SSLv23_client_method").valid();
    }();
    return complete;
}

SSL_CTX *SSL_CTX_new(const SSL_METHOD *method)
{
    AMQP_BIND(SSL_CTX_new, SSL_CTX * (const SSL_METHOD *));
    return function(method);
}

const SSL_METHOD *TLS_client_method()
{
    // The choice between the two names is made once, on the first call; the newer name wins when
    // both exist.
    static const Function<const SSL_METHOD *()> function = []
    {
        Function<const SSL_METHOD *()> modern(library.load(), "TLS_client_method");
        return modern ? modern : Function<const SSL_METHOD *()>(library.load(), "SSLv23_client_method");
    }();
    return function();
}

void SSL_CTX_free(SSL_CTX *context)
{
    AMQP_BIND(SSL_CTX_free, void(SSL_CTX *));
    function(context);
}

// Many libssl context setters are macros over this entry point and have no symbol of their own, so
// they have to be reached by command number.
long SSL_CTX_ctrl(SSL_CTX *context, int command, long larg, void *parg)
{
    AMQP_BIND(SSL_CTX_ctrl, long(SSL_CTX *, int, long, void *));
    return function(context, command, larg, parg);
}

int SSL_CTX_set_default_verify_paths(SSL_CTX *context)
{
    AMQP_BIND(SSL_CTX_set_default_verify_paths, int(SSL_CTX *));
    return function(context);
}

SSL *SSL_new(SSL_CTX *context)
{
    AMQP_BIND(SSL_new, SSL * (SSL_CTX *));
    return function(context);
}

void SSL_free(SSL *ssl)
{
    AMQP_BIND(SSL_free, void(SSL *));
    function(ssl);
}

int SSL_set_fd(SSL *ssl, int fd)
{
    AMQP_BIND(SSL_set_fd, int(SSL *, int));
    return function(ssl, fd);
}

void SSL_set_connect_state(SSL *ssl)
{
    AMQP_BIND(SSL_set_connect_state, void(SSL *));
    function(ssl);
}

// The counterpart of SSL_CTX_ctrl for a single connection, needed for the same reason.
long SSL_ctrl(SSL *ssl, int command, long larg, void *parg)
{
    AMQP_BIND(SSL_ctrl, long(SSL *, int, long, void *));
    return function(ssl, command, larg, parg);
}

int SSL_do_handshake(SSL *ssl)
{
    AMQP_BIND(SSL_do_handshake, int(SSL *));
    return function(ssl);
}

int SSL_read(SSL *ssl, void *buffer, int size)
{
    AMQP_BIND(SSL_read, int(SSL *, void *, int));
    return function(ssl, buffer, size);
}

int SSL_write(SSL *ssl, const void *buffer, int size)
{
    AMQP_BIND(SSL_write, int(SSL *, const void *, int));
    return function(ssl, buffer, size);
}

// Counts octets already decrypted inside the SSL object. Polling the socket does not show them, so
// a reader that relies on polling alone could leave them waiting.
int SSL_pending(const SSL *ssl)
{
    AMQP_BIND(SSL_pending, int(const SSL *));
    return function(ssl);
}

int SSL_shutdown(SSL *ssl)
{
    AMQP_BIND(SSL_shutdown, int(SSL *));
    return function(ssl);
}

// The result must come from the operation just made on this ssl in the same thread, because libssl
// also consults that thread's error queue.
int SSL_get_error(const SSL *ssl, int result)
{
    AMQP_BIND(SSL_get_error, int(const SSL *, int));
    return function(ssl, result);
}

// Empties the calling thread's error queue; entries left by an earlier failure would distort the
// next SSL_get_error.
void ERR_clear_error()
{
    AMQP_BIND(ERR_clear_error, void());
    function();
}

void ERR_print_errors_cb(int (*callback)(const char *, size_t, void *), void *data)
{
    AMQP_BIND(ERR_print_errors_cb, void(int (*)(const char *, size_t, void *), void *));
    function(callback, data);
}

int SSL_up_ref(SSL *ssl)
{
    AMQP_BIND(SSL_up_ref, int(SSL *));
    // 0 is also libssl's own failure value, so the caller sees that no reference was taken and
    // must not release one.
    return function ? function(ssl) : 0;
}

int SSL_get_shutdown(const SSL *ssl)
{
    AMQP_BIND(SSL_get_shutdown, int(const SSL *));
    return function(ssl);
}

int SSL_use_certificate_file(SSL *ssl, const char *file, int type)
{
    AMQP_BIND(SSL_use_certificate_file, int(SSL *, const char *, int));
    return function(ssl, file, type);
}

long SSL_get_verify_result(const SSL *ssl)
{
    AMQP_BIND(SSL_get_verify_result, long(const SSL *));
    return function(ssl);
}

X509 *SSL_get1_peer_certificate(const SSL *ssl)
{
    // Both names return a certificate with its own reference, so the caller's duty to call
    // X509_free is the same whichever was bound.
    static const Function<X509 *(const SSL *)> function = []
    {
        Function<X509 *(const SSL *)> modern(library.load(), "SSL_get1_peer_certificate");
        return modern ? modern : Function<X509 *(const SSL *)>(library.load(), "SSL_get_peer_certificate");
    }();
    return function(ssl);
}

void X509_free(X509 *certificate)
{
    AMQP_BIND(X509_free, void(X509 *));
    function(certificate);
}

X509_VERIFY_PARAM *SSL_get0_param(SSL *ssl)
{
    AMQP_BIND(SSL_get0_param, X509_VERIFY_PARAM * (SSL *));
    // Null means the parameters cannot be reached, so test the result before handing it to the
    // setters below.
    return function ? function(ssl) : nullptr;
}

int X509_VERIFY_PARAM_set1_host(X509_VERIFY_PARAM *param, const char *name, size_t length)
{
    AMQP_BIND(X509_VERIFY_PARAM_set1_host, int(X509_VERIFY_PARAM *, const char *, size_t));
    // libssl returns 1 on success, so a missing symbol reads as a name that was not set rather
    // than as a check in force.
    return function ? function(param, name, length) : 0;
}

int X509_VERIFY_PARAM_set1_ip_asc(X509_VERIFY_PARAM *param, const char *address)
{
    AMQP_BIND(X509_VERIFY_PARAM_set1_ip_asc, int(X509_VERIFY_PARAM *, const char *));
    // Reports a missing symbol as failure, like the host setter above.
    return function ? function(param, address) : 0;
}

#undef AMQP_BIND

} // namespace OpenSSL
} // namespace AMQP
