#pragma once
/*
 * The OpenSSL access layer: one free function per libssl or libcrypto entry
 * point the program calls, with OpenSSL's own name, arguments and result.
 *
 * OpenSSL is never linked. The first call of any wrapper (or of handle()) opens
 * the one OpenSSL of the process: one already loaded with global symbols, else
 * the first loadable libssl of a candidate list (the 1.0, 1.1 and 3 series).
 * Each wrapper binds its entry point on its first call and forwards to it; a
 * missing required entry point throws "Method <name> not found <loader report>"
 * on every call, so a host without OpenSSL still runs. Where an entry point has
 * another name, or is a macro, in another series, the wrapper bridges it.
 *
 * Any thread may call any wrapper; the wrappers add no locks. They own nothing:
 * what OpenSSL returns belongs to the caller as OpenSSL defines it.
 *
 * Users must call the wrappers qualified (`OpenSSL::SHA256(...)`): with
 * OpenSSL's own headers also included, an unqualified call is ambiguous with the
 * global function. This header may be included before or after those headers;
 * names that OpenSSL 3 turns into macros are declared with the macro out of the
 * way, and the macros' targets are declared here as well, so a qualified call
 * still reaches the bridged wrapper.
 *
 * The one OpenSSL of the process, opened at run time (1.0, 1.1 or 3 series; 1.0 initialised, locked and torn down);
 * one wrapper per libssl/libcrypto entry point with the series bridges; `Bio`, `Base64`, `UrlSafeBase64`, RSA and
 * P-256 keys, signatures, ECDH, cipher `Transform`s, `Exception` and `Errors`; TLS: `SslContext` (server, client
 * and DANE modes; clients complete the handshake unverified, for opportunistic SMTP), `Connection` on a socket
 * descriptor with SNI or DANE-TA/EE records and the verification result after the handshake, `SslCipher` with the
 * strong-cipher verdict, `SslCipherList`; `Certificate` (names, times, key usage, alternative names, `isValidFor`,
 * and `secure(host, 0)` for callers that must trust their peer: DNS names first, the common name only without
 * them) and the host-name `Pattern` (a wildcard only as a whole first label, no public suffix list). No I/O: the socket
 * layer drives handshakes on its loop's thread.
 *
 * It links: `dynamic`, `dns` (host names, TLSA records); OpenSSL's headers for types only.
 */
#include <openssl/types.h>

#include <cstddef>
#include <cstdint>

// Types the OpenSSL header above leaves to the headers with the functions.
typedef struct ec_group_st EC_GROUP;
typedef struct ec_point_st EC_POINT;
typedef struct ssl_method_st SSL_METHOD;
typedef struct ssl_cipher_st SSL_CIPHER;
typedef struct X509_name_entry_st X509_NAME_ENTRY;
typedef struct GENERAL_NAME_st GENERAL_NAME;
typedef struct bio_method_st BIO_METHOD;
struct stack_st_SSL_CIPHER;

#pragma push_macro("EVP_MD_size")
#pragma push_macro("EVP_MD_type")
#pragma push_macro("EVP_CIPHER_key_length")
#pragma push_macro("EVP_CIPHER_iv_length")
#pragma push_macro("EVP_CIPHER_block_size")
#pragma push_macro("EVP_PKEY_size")
#pragma push_macro("SSL_get_peer_certificate")
#undef EVP_MD_size
#undef EVP_MD_type
#undef EVP_CIPHER_key_length
#undef EVP_CIPHER_iv_length
#undef EVP_CIPHER_block_size
#undef EVP_PKEY_size
#undef SSL_get_peer_certificate

namespace Norvander::OpenSSL
{

/// True when some OpenSSL library is open.
bool valid();
/// The loader handle of the opened library (null when none); never close it.
void *handle();
/// Whether the opened library has the DANE entry points; looked up on every call.
bool supportsDane();

// OpenSSL's enum, passed as the int it is.
using point_conversion_form_t = int;
using PasswordCallback = int(char *buffer, int size, int rwflag, void *userdata);
using StackCompare = int (*)(const void *, const void *);
using VerifyCallback = int (*)(int, X509_STORE_CTX *);
using KdfCallback = void *(*)(const void *in, size_t length, void *out, size_t *outLength);

// error queue
unsigned long ERR_get_error();
const char *ERR_reason_error_string(unsigned long code);
char *ERR_error_string(unsigned long code, char *buffer);
void ERR_clear_error();
const char *OpenSSL_version(int type);

// random bytes and one-shot digests
int RAND_bytes(unsigned char *buffer, int size);
unsigned char *SHA1(const unsigned char *data, size_t length, unsigned char *out);
unsigned char *SHA256(const unsigned char *data, size_t length, unsigned char *out);
unsigned char *SHA512(const unsigned char *data, size_t length, unsigned char *out);
/// Base64 of `length` bytes in one line with padding and a closing NUL; returns the length without the NUL.
int EVP_EncodeBlock(unsigned char *out, const unsigned char *data, int length);
unsigned char *MD5(const unsigned char *data, size_t length, unsigned char *out);

// digests and ciphers
const EVP_MD *EVP_get_digestbyname(const char *name);
const EVP_CIPHER *EVP_get_cipherbyname(const char *name);
const EVP_MD *EVP_md_null();
const EVP_MD *EVP_md5();
const EVP_MD *EVP_sha1();
const EVP_MD *EVP_sha224();
const EVP_MD *EVP_sha256();
const EVP_MD *EVP_sha384();
const EVP_MD *EVP_sha512();
const EVP_MD *EVP_ripemd160();
const EVP_CIPHER *EVP_aes_256_cbc();
int EVP_MD_size(const EVP_MD *md);
int EVP_MD_type(const EVP_MD *md);
int EVP_CIPHER_key_length(const EVP_CIPHER *cipher);
int EVP_CIPHER_iv_length(const EVP_CIPHER *cipher);
int EVP_CIPHER_block_size(const EVP_CIPHER *cipher);
unsigned char *HMAC(const EVP_MD *md, const void *key, int keyLength, const unsigned char *data, size_t length,
                    unsigned char *out, unsigned int *outLength);

// BIO
BIO *BIO_new(const BIO_METHOD *method);
BIO *BIO_new_mem_buf(void *buffer, int length);
void BIO_set_flags(BIO *bio, int flags);
int BIO_test_flags(BIO *bio, int flags);
BIO *BIO_push(BIO *bio, BIO *append);
int BIO_write(BIO *bio, const void *data, int length);
int BIO_read(BIO *bio, void *data, int length);
long BIO_ctrl(BIO *bio, int command, long larg, void *parg);
int BIO_free(BIO *bio);
const BIO_METHOD *BIO_f_base64();
const BIO_METHOD *BIO_s_mem();
const BIO_METHOD *BIO_s_file();

// RSA
RSA *RSA_new();
int RSA_size(const RSA *rsa);
int RSA_check_key(const RSA *rsa);
int RSA_generate_key_ex(RSA *rsa, int bits, BIGNUM *exponent, BN_GENCB *callback);
int RSA_private_encrypt(int length, const unsigned char *from, unsigned char *to, RSA *rsa, int padding);
int RSA_public_encrypt(int length, const unsigned char *from, unsigned char *to, RSA *rsa, int padding);
int RSA_public_decrypt(int length, const unsigned char *from, unsigned char *to, RSA *rsa, int padding);
int RSA_private_decrypt(int length, unsigned char *from, unsigned char *to, RSA *rsa, int padding);
void RSA_free(RSA *rsa);
int RSA_sign(int type, const unsigned char *digest, unsigned int length, unsigned char *signature,
             unsigned int *signatureLength, RSA *rsa);

// EC keys, points and ECDH
EC_KEY *EC_KEY_new();
EC_KEY *EC_KEY_new_by_curve_name(int nid);
EC_KEY *EC_KEY_dup(const EC_KEY *key);
int EC_KEY_generate_key(EC_KEY *key);
int EC_KEY_check_key(const EC_KEY *key);
const EC_GROUP *EC_KEY_get0_group(const EC_KEY *key);
const EC_POINT *EC_KEY_get0_public_key(const EC_KEY *key);
const BIGNUM *EC_KEY_get0_private_key(const EC_KEY *key);
int EC_KEY_set_public_key(EC_KEY *key, const EC_POINT *point);
int EC_KEY_set_private_key(EC_KEY *key, const BIGNUM *number);
void EC_KEY_free(EC_KEY *key);
EC_POINT *EC_POINT_new(const EC_GROUP *group);
EC_POINT *EC_POINT_dup(const EC_POINT *point, const EC_GROUP *group);
void EC_POINT_free(EC_POINT *point);
int EC_POINT_get_affine_coordinates_GFp(const EC_GROUP *group, const EC_POINT *point, BIGNUM *x, BIGNUM *y,
                                        BN_CTX *context);
size_t EC_POINT_point2oct(const EC_GROUP *group, const EC_POINT *point, point_conversion_form_t form,
                          unsigned char *out, size_t length, BN_CTX *context);
int EC_POINT_oct2point(const EC_GROUP *group, EC_POINT *point, const unsigned char *data, size_t length,
                       BN_CTX *context);
int ECDH_compute_key(void *out, size_t outLength, const EC_POINT *peer, EC_KEY *key, KdfCallback kdf);

// generic keys
EVP_PKEY *EVP_PKEY_new();
int EVP_PKEY_set1_RSA(EVP_PKEY *key, RSA *rsa);
int EVP_PKEY_set1_EC_KEY(EVP_PKEY *key, EC_KEY *ec);
RSA *EVP_PKEY_get1_RSA(EVP_PKEY *key);
EC_KEY *EVP_PKEY_get1_EC_KEY(EVP_PKEY *key);
void EVP_PKEY_free(EVP_PKEY *key);
int EVP_PKEY_size(EVP_PKEY *key);
int EVP_PKEY_up_ref(EVP_PKEY *key);

// PEM
EVP_PKEY *PEM_read_bio_PUBKEY(BIO *bio, EVP_PKEY **key, PasswordCallback *callback, void *userdata);
EVP_PKEY *PEM_read_bio_PrivateKey(BIO *bio, EVP_PKEY **key, PasswordCallback *callback, void *userdata);
RSA *PEM_read_bio_RSAPrivateKey(BIO *bio, RSA **rsa, PasswordCallback *callback, void *userdata);
X509 *PEM_read_bio_X509(BIO *bio, X509 **certificate, PasswordCallback *callback, void *userdata);
X509 *PEM_read_bio_X509_AUX(BIO *bio, X509 **certificate, PasswordCallback *callback, void *userdata);
int PEM_write_bio_PrivateKey(BIO *bio, EVP_PKEY *key, const EVP_CIPHER *cipher, unsigned char *passphrase,
                             int passphraseLength, PasswordCallback *callback, void *userdata);
int PEM_write_bio_PUBKEY(BIO *bio, EVP_PKEY *key);

// digest, sign and verify contexts
EVP_MD_CTX *EVP_MD_CTX_new();
void EVP_MD_CTX_free(EVP_MD_CTX *context);
int EVP_MD_CTX_copy(EVP_MD_CTX *out, EVP_MD_CTX *in);
int EVP_DigestInit(EVP_MD_CTX *context, const EVP_MD *md);
int EVP_DigestInit_ex(EVP_MD_CTX *context, const EVP_MD *md, ENGINE *engine);
int EVP_DigestUpdate(EVP_MD_CTX *context, const void *data, size_t length);
int EVP_DigestFinal_ex(EVP_MD_CTX *context, unsigned char *out, unsigned int *length);
int EVP_SignFinal(EVP_MD_CTX *context, unsigned char *signature, unsigned int *length, EVP_PKEY *key);
int EVP_VerifyFinal(EVP_MD_CTX *context, const unsigned char *signature, unsigned int length, EVP_PKEY *key);

// cipher contexts
EVP_CIPHER_CTX *EVP_CIPHER_CTX_new();
void EVP_CIPHER_CTX_free(EVP_CIPHER_CTX *context);
int EVP_CIPHER_CTX_ctrl(EVP_CIPHER_CTX *context, int type, int arg, void *ptr);
int EVP_CipherInit_ex(EVP_CIPHER_CTX *context, const EVP_CIPHER *cipher, ENGINE *engine, const unsigned char *key,
                      const unsigned char *iv, int encrypt);
int EVP_CipherUpdate(EVP_CIPHER_CTX *context, unsigned char *out, int *outLength, const unsigned char *in,
                     int inLength);
int EVP_CipherFinal_ex(EVP_CIPHER_CTX *context, unsigned char *out, int *outLength);

// TLS methods and contexts
const SSL_METHOD *TLS_client_method();
const SSL_METHOD *TLS_server_method();
SSL_CTX *SSL_CTX_new(const SSL_METHOD *method);
void SSL_CTX_free(SSL_CTX *context);
long SSL_CTX_ctrl(SSL_CTX *context, int command, long larg, void *parg);
long SSL_CTX_callback_ctrl(SSL_CTX *context, int command, void (*callback)());
int SSL_CTX_use_certificate(SSL_CTX *context, X509 *certificate);
int SSL_CTX_use_certificate_file(SSL_CTX *context, const char *file, int type);
int SSL_CTX_use_certificate_chain_file(SSL_CTX *context, const char *file);
int SSL_CTX_use_PrivateKey_file(SSL_CTX *context, const char *file, int type);
int SSL_CTX_check_private_key(const SSL_CTX *context);
int SSL_CTX_set_cipher_list(SSL_CTX *context, const char *list);
int SSL_CTX_set_default_verify_paths(SSL_CTX *context);
int SSL_CTX_load_verify_locations(SSL_CTX *context, const char *file, const char *directory);
int SSL_CTX_dane_enable(SSL_CTX *context);
long SSL_CTX_set_options(SSL_CTX *context, long options);
/// -1 when the library has no security levels; otherwise 1 (the entry point has no result).
int SSL_CTX_set_security_level(SSL_CTX *context, int level);
/// 0 when the library has no TLS 1.3 cipher suites.
int SSL_CTX_set_ciphersuites(SSL_CTX *context, const char *list);
stack_st_SSL_CIPHER *SSL_CTX_get_ciphers(const SSL_CTX *context);

// TLS connections
SSL *SSL_new(SSL_CTX *context);
void SSL_free(SSL *ssl);
int SSL_set_fd(SSL *ssl, int fd);
void SSL_set_connect_state(SSL *ssl);
void SSL_set_accept_state(SSL *ssl);
SSL_CTX *SSL_set_SSL_CTX(SSL *ssl, SSL_CTX *context);
long SSL_ctrl(SSL *ssl, int command, long larg, void *parg);
int SSL_do_handshake(SSL *ssl);
int SSL_shutdown(SSL *ssl);
int SSL_read(SSL *ssl, void *buffer, int size);
int SSL_write(SSL *ssl, const void *buffer, int size);
int SSL_pending(const SSL *ssl);
int SSL_get_shutdown(const SSL *ssl);
/// The protocol version the connection negotiated (0x0303 for TLS 1.2).
int SSL_version(const SSL *ssl);
int SSL_get_read_ahead(const SSL *ssl);
int SSL_get_error(const SSL *ssl, int result);
void SSL_set_read_ahead(SSL *ssl, int yes);
const char *SSL_get_servername(const SSL *ssl, int type);
const char *SSL_get_cipher_list(const SSL *ssl, int priority);
const SSL_CIPHER *SSL_get_current_cipher(const SSL *ssl);
long SSL_get_verify_result(const SSL *ssl);
void SSL_set_verify(SSL *ssl, int mode, VerifyCallback callback);
/// A new reference; release it with X509_free.
X509 *SSL_get_peer_certificate(const SSL *ssl);

// DANE and host checks
int SSL_dane_enable(SSL *ssl, const char *basedomain);
int SSL_add1_host(SSL *ssl, const char *host);
int SSL_dane_tlsa_add(SSL *ssl, unsigned char usage, unsigned char selector, unsigned char matching,
                      const unsigned char *data, size_t length);
unsigned long SSL_dane_set_flags(SSL *ssl, unsigned long flags);
void SSL_set_hostflags(SSL *ssl, unsigned long flags);

// negotiated ciphers
const char *SSL_CIPHER_get_name(const SSL_CIPHER *cipher);
const char *SSL_CIPHER_get_version(const SSL_CIPHER *cipher);
int SSL_CIPHER_get_bits(const SSL_CIPHER *cipher, int *algorithmBits);
uint32_t SSL_CIPHER_get_id(const SSL_CIPHER *cipher);
char *SSL_CIPHER_description(const SSL_CIPHER *cipher, char *buffer, int size);

// memory OpenSSL allocated for the caller
void CRYPTO_free(void *pointer);

// certificates
void X509_free(X509 *certificate);
X509 *X509_dup(X509 *certificate);
int X509_cmp(const X509 *a, const X509 *b);
X509_NAME *X509_get_issuer_name(const X509 *certificate);
X509_NAME *X509_get_subject_name(const X509 *certificate);
void *X509_get_ext_d2i(const X509 *certificate, int nid, int *critical, int *index);
EVP_PKEY *X509_get_pubkey(X509 *certificate);
int X509_check_private_key(const X509 *certificate, const EVP_PKEY *key);
const char *X509_verify_cert_error_string(long code);
/// The zero-based version: 2 for a version-3 certificate.
long X509_version(const X509 *certificate);
int X509_up_ref(X509 *certificate);
// The trailing underscore keeps them apart from OpenSSL's macros of the plain names.
ASN1_TIME *X509_get_notBefore_(X509 *certificate);
ASN1_TIME *X509_get_notAfter_(X509 *certificate);

// names
int X509_NAME_print_ex(BIO *bio, const X509_NAME *name, int indent, unsigned long flags);
int X509_NAME_cmp(const X509_NAME *a, const X509_NAME *b);
int X509_NAME_get_index_by_NID(X509_NAME *name, int nid, int last);
X509_NAME_ENTRY *X509_NAME_get_entry(const X509_NAME *name, int position);
ASN1_STRING *X509_NAME_ENTRY_get_data(const X509_NAME_ENTRY *entry);
void GENERAL_NAME_free(GENERAL_NAME *name);

// ASN.1
int ASN1_TIME_print(BIO *bio, const ASN1_TIME *time);
void ASN1_BIT_STRING_free(ASN1_BIT_STRING *string);
int ASN1_STRING_length(const ASN1_STRING *string);
int ASN1_STRING_cmp(const ASN1_STRING *a, const ASN1_STRING *b);
int ASN1_STRING_to_UTF8(unsigned char **out, const ASN1_STRING *string);
int ASN1_STRING_type(const ASN1_STRING *string);
const unsigned char *ASN1_STRING_get0_data(const ASN1_STRING *string);

// memory buffers
BUF_MEM *BUF_MEM_new();
void BUF_MEM_free(BUF_MEM *buffer);
size_t BUF_MEM_grow(BUF_MEM *buffer, int length);

// big numbers
BIGNUM *BN_new();
void BN_clear_free(BIGNUM *number);
int BN_set_word(BIGNUM *number, unsigned long word);
char *BN_bn2dec(const BIGNUM *number);
int BN_bn2bin(const BIGNUM *number, unsigned char *out);
BIGNUM *BN_bin2bn(const unsigned char *data, int length, BIGNUM *number);
int BN_num_bits(const BIGNUM *number);
BIGNUM *BN_dup(const BIGNUM *number);

// object identifiers
int OBJ_obj2nid(const ASN1_OBJECT *object);
int OBJ_ln2nid(const char *name);
int OBJ_sn2nid(const char *name);
ASN1_OBJECT *OBJ_nid2obj(int nid);
const char *OBJ_nid2ln(int nid);
const char *OBJ_nid2sn(int nid);

// the generic stack ("OPENSSL_sk_" names, "sk_" in the 1.0 series)
int stack_num(const OPENSSL_STACK *stack);
void *stack_value(const OPENSSL_STACK *stack, int index);
void *stack_set(OPENSSL_STACK *stack, int index, void *data);
OPENSSL_STACK *stack_new(StackCompare compare);
OPENSSL_STACK *stack_new_null();
void stack_free(OPENSSL_STACK *stack);
void stack_pop_free(OPENSSL_STACK *stack, void (*release)(void *));
int stack_insert(OPENSSL_STACK *stack, void *data, int where);
void *stack_delete(OPENSSL_STACK *stack, int index);
void *stack_delete_ptr(OPENSSL_STACK *stack, void *data);
int stack_find(OPENSSL_STACK *stack, void *data);
int stack_find_ex(OPENSSL_STACK *stack, void *data);
int stack_push(OPENSSL_STACK *stack, void *data);
int stack_unshift(OPENSSL_STACK *stack, void *data);
void *stack_shift(OPENSSL_STACK *stack);
void *stack_pop(OPENSSL_STACK *stack);
void stack_zero(OPENSSL_STACK *stack);
StackCompare stack_set_cmp_func(OPENSSL_STACK *stack, StackCompare compare);
OPENSSL_STACK *stack_dup(const OPENSSL_STACK *stack);
void stack_sort(OPENSSL_STACK *stack);
int stack_is_sorted(const OPENSSL_STACK *stack);

// The names OpenSSL 3's macros turn the bridged wrappers into.
inline int EVP_MD_get_size(const EVP_MD *md)
{
    return EVP_MD_size(md);
}
inline int EVP_MD_get_type(const EVP_MD *md)
{
    return EVP_MD_type(md);
}
inline int EVP_CIPHER_get_key_length(const EVP_CIPHER *cipher)
{
    return EVP_CIPHER_key_length(cipher);
}
inline int EVP_CIPHER_get_iv_length(const EVP_CIPHER *cipher)
{
    return EVP_CIPHER_iv_length(cipher);
}
inline int EVP_CIPHER_get_block_size(const EVP_CIPHER *cipher)
{
    return EVP_CIPHER_block_size(cipher);
}
inline int EVP_PKEY_get_size(EVP_PKEY *key)
{
    return EVP_PKEY_size(key);
}
inline X509 *SSL_get1_peer_certificate(const SSL *ssl)
{
    return SSL_get_peer_certificate(ssl);
}

} // namespace Norvander::OpenSSL

#pragma pop_macro("EVP_MD_size")
#pragma pop_macro("EVP_MD_type")
#pragma pop_macro("EVP_CIPHER_key_length")
#pragma pop_macro("EVP_CIPHER_iv_length")
#pragma pop_macro("EVP_CIPHER_block_size")
#pragma pop_macro("EVP_PKEY_size")
#pragma pop_macro("SSL_get_peer_certificate")
