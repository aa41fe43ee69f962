/*
 * Stand-ins for the OpenSSL 1.0.2 and 1.1.1 libraries, which Debian 12 lacks:
 * just the entry points whose names or shapes differ between the series. Each
 * call appends its name to a log the tests read through stub_log(); the 1.0
 * clean-up calls also go to standard error, where an exiting child shows them.
 * STUB_BROKEN builds a file that fails to load, to hide a real OpenSSL.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef STUB_BROKEN
extern int kestrom_absent_symbol;
int stub_broken(void)
{
    return kestrom_absent_symbol;
}
#else

static char journal[8192];
static int dummy;

const char *stub_log(void)
{
    return journal;
}
void stub_clear(void)
{
    journal[0] = '\0';
}

static void note(const char *name)
{
    strncat(journal, name, sizeof(journal) - strlen(journal) - 2);
    strcat(journal, " ");
}

__attribute__((unused)) static void noteExit(const char *name)
{
    note(name);
    fprintf(stderr, "%s\n", name);
}

void *BIO_new(const void *method)
{
    (void)method;
    note("BIO_new");
    return &dummy;
}

int EVP_MD_size(const void *md)
{
    (void)md;
    note("EVP_MD_size");
    return 20;
}

#if STUB_SERIES == 10
typedef void (*LockCallback)(int, int, const char *, int);
static LockCallback locking;
static void foreign(int mode, int n, const char *file, int line)
{
    (void)mode, (void)n, (void)file, (void)line;
}

void stub_lock(int mode, int n)
{
    locking(mode, n, __FILE__, __LINE__);
}

void CRYPTO_set_locking_callback(LockCallback callback)
{
    noteExit(callback != NULL ? "CRYPTO_set_locking_callback" : "CRYPTO_set_locking_callback(null)");
    locking = callback;
}

LockCallback CRYPTO_get_locking_callback(void)
{
    note("CRYPTO_get_locking_callback");
    if (locking == NULL && getenv("STUB_FOREIGN_LOCK") != NULL) locking = foreign;
    return locking;
}

int CRYPTO_num_locks(void)
{
    note("CRYPTO_num_locks");
    return 41;
}

void OpenSSL_add_all_digests(void)
{
    note("OpenSSL_add_all_digests");
}
int SSL_library_init(void)
{
    note("SSL_library_init");
    return 1;
}
void SSL_load_error_strings(void)
{
    note("SSL_load_error_strings");
}

void CONF_modules_free(void)
{
    noteExit("CONF_modules_free");
}
#ifndef STUB_PARTIAL
void ENGINE_cleanup(void)
{
    noteExit("ENGINE_cleanup");
}
#endif
void CONF_modules_unload(int all)
{
    noteExit(all == 1 ? "CONF_modules_unload(1)" : "CONF_modules_unload");
}
void EVP_cleanup(void)
{
    noteExit("EVP_cleanup");
}
void CRYPTO_cleanup_all_ex_data(void)
{
    noteExit("CRYPTO_cleanup_all_ex_data");
}
void ERR_free_strings(void)
{
    noteExit("ERR_free_strings");
}

const void *SSLv23_client_method(void)
{
    note("SSLv23_client_method");
    return &dummy;
}
const void *SSLv23_server_method(void)
{
    note("SSLv23_server_method");
    return &dummy;
}
const char *SSLeay_version(int type)
{
    (void)type;
    note("SSLeay_version");
    return "stub 1.0.2";
}
int sk_num(const void *stack)
{
    (void)stack;
    note("sk_num");
    return 7;
}
int sk_push(void *stack, void *data)
{
    (void)stack, (void)data;
    note("sk_push");
    return 1;
}
long SSL_CTX_ctrl(void *context, int command, long larg, void *parg)
{
    (void)context, (void)parg;
    note(command == 32 ? "SSL_CTX_ctrl(32)" : "SSL_CTX_ctrl");
    return larg;
}
long ASN1_INTEGER_get(const long *integer)
{
    note("ASN1_INTEGER_get");
    return *integer;
}
void CRYPTO_free(void *pointer)
{
    note("CRYPTO_free(pointer)");
    free(pointer);
}
int CRYPTO_add_lock(int *counter, int amount, int type, const char *file, int line)
{
    (void)file, (void)line;
    note(type == 10 ? "CRYPTO_add_lock(10)" : type == 3 ? "CRYPTO_add_lock(3)" : "CRYPTO_add_lock");
    return *counter += amount;
}
void EVP_CIPHER_CTX_init(void *context)
{
    note("EVP_CIPHER_CTX_init");
    memset(context, 0xab, 168);
}
int EVP_CIPHER_CTX_cleanup(void *context)
{
    note(((unsigned char *)context)[167] == 0xab ? "EVP_CIPHER_CTX_cleanup" : "EVP_CIPHER_CTX_cleanup(foreign)");
    return 1;
}
void *EVP_MD_CTX_create(void)
{
    note("EVP_MD_CTX_create");
    return &dummy;
}
void EVP_MD_CTX_destroy(void *context)
{
    (void)context;
    note("EVP_MD_CTX_destroy");
}
#endif

#if STUB_SERIES == 11
const char *OpenSSL_version(int type)
{
    (void)type;
    note("OpenSSL_version");
    return "stub 1.1.1";
}
const void *TLS_client_method(void)
{
    note("TLS_client_method");
    return &dummy;
}
int OPENSSL_sk_num(const void *stack)
{
    (void)stack;
    note("OPENSSL_sk_num");
    return 7;
}
void *X509_getm_notAfter(void *certificate)
{
    note("X509_getm_notAfter");
    return certificate;
}
void *SSL_get_peer_certificate(const void *ssl)
{
    (void)ssl;
    note("SSL_get_peer_certificate");
    return NULL;
}
int SSL_CTX_set_ciphersuites(void *context, const char *list)
{
    (void)context, (void)list;
    note("SSL_CTX_set_ciphersuites");
    return 1;
}
void SSL_CTX_set_security_level(void *context, int level)
{
    (void)context, (void)level;
    note("SSL_CTX_set_security_level");
}
unsigned long SSL_CTX_set_options(void *context, unsigned long options)
{
    (void)context;
    note("SSL_CTX_set_options");
    return options;
}
void CRYPTO_free(void *pointer, const char *file, int line)
{
    note(file != NULL && line > 0 ? "CRYPTO_free(pointer,file,line)" : "CRYPTO_free");
    free(pointer);
}
void *EVP_MD_CTX_new(void)
{
    note("EVP_MD_CTX_new");
    return &dummy;
}
void *EVP_CIPHER_CTX_new(void)
{
    note("EVP_CIPHER_CTX_new");
    return &dummy;
}
int EVP_PKEY_up_ref(void *key)
{
    (void)key;
    note("EVP_PKEY_up_ref");
    return 1;
}
int SSL_CTX_dane_enable(void *context)
{
    (void)context;
    return 1;
}
#endif

#endif
