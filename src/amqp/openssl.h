#pragma once
/*
 * The library's own binding of libssl: it links no OpenSSL. The owner hands over the handle of the libssl
 * it opened (`AMQP::openssl`) once, before the first secure connection; every wrapper below binds its
 * entry point by name on its first call, from the handle stored at that moment, and keeps it. Any thread
 * may call them; the one-time bindings are thread-safe.
 */
#include <cstddef>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_method_st SSL_METHOD;
typedef struct x509_st X509;
typedef struct X509_VERIFY_PARAM_st X509_VERIFY_PARAM;

namespace AMQP
{

/// Stores the libssl handle for all later bindings; null searches the process's global symbols.
void openssl(void *handle);

namespace OpenSSL
{

/// Whether every entry point the secure transport needs can be bound.
bool valid();

SSL_CTX *SSL_CTX_new(const SSL_METHOD *method);
/// TLS_client_method, or SSLv23_client_method in a libssl older than 1.1.
const SSL_METHOD *TLS_client_method();
void SSL_CTX_free(SSL_CTX *context);
long SSL_CTX_ctrl(SSL_CTX *context, int command, long larg, void *parg);
int SSL_CTX_set_default_verify_paths(SSL_CTX *context);
SSL *SSL_new(SSL_CTX *context);
void SSL_free(SSL *ssl);
int SSL_set_fd(SSL *ssl, int fd);
void SSL_set_connect_state(SSL *ssl);
long SSL_ctrl(SSL *ssl, int command, long larg, void *parg);
int SSL_do_handshake(SSL *ssl);
int SSL_read(SSL *ssl, void *buffer, int size);
int SSL_write(SSL *ssl, const void *buffer, int size);
int SSL_pending(const SSL *ssl);
int SSL_shutdown(SSL *ssl);
int SSL_get_error(const SSL *ssl, int result);
void ERR_clear_error();
void ERR_print_errors_cb(int (*callback)(const char *text, size_t size, void *data), void *data);
/// 0 when the library lacks the entry point.
int SSL_up_ref(SSL *ssl);
int SSL_get_shutdown(const SSL *ssl);
int SSL_use_certificate_file(SSL *ssl, const char *file, int type);

// the checks of the broker's certificate
long SSL_get_verify_result(const SSL *ssl);
/// SSL_get1_peer_certificate, or SSL_get_peer_certificate before OpenSSL 3; the caller frees it.
X509 *SSL_get1_peer_certificate(const SSL *ssl);
void X509_free(X509 *certificate);
X509_VERIFY_PARAM *SSL_get0_param(SSL *ssl);
int X509_VERIFY_PARAM_set1_host(X509_VERIFY_PARAM *param, const char *name, size_t length);
int X509_VERIFY_PARAM_set1_ip_asc(X509_VERIFY_PARAM *param, const char *address);

} // namespace OpenSSL
} // namespace AMQP
