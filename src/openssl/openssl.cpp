/*
 * Reaches OpenSSL through symbols looked up at run time. One process-wide library object is built
 * on first use; a wrapper keeps its binding in a function-local static, so the lookup happens at
 * its first call and later calls go straight through. Where a name or signature differs between
 * the 1.0 series and later ones, the wrapper chooses by the `legacy` flag or by trying one name
 * and then another. Where 1.0 offers no entry point, it reads the structure's memory or builds the
 * object itself. valid() tells whether a library was found, supportsDane() whether the DANE calls
 * can be bound.
 */
#include "openssl/openssl.h"

#include "dynamic/function.h"
#include "openssl/library.h"

#include <dlfcn.h>

#include <cstdlib>

#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#else
// Without Valgrind's header the marking does nothing; the casts still use both arguments, so the
// call in SSL_read compiles without unused-value warnings.
#define VALGRIND_MAKE_MEM_DEFINED(address, length) ((void)(address), (void)(length))
#endif

namespace Norvander::OpenSSL
{

// The order decides which library is opened when several are installed: the unversioned name, then
// 3, then 1.1 and 1.0 names. The null pointer ends the list and has to stay last.
const char *versions[] = {
    "libssl.so",        "libssl.so.3",      "libssl.so.1",      "libssl.so.1.1",    "libssl.so.1.1.1s",
    "libssl.so.1.1.1r", "libssl.so.1.1.1q", "libssl.so.1.1.1p", "libssl.so.1.1.1o", "libssl.so.1.1.1n",
    "libssl.so.1.1.1m", "libssl.so.1.1.1l", "libssl.so.1.1.1k", "libssl.so.1.1.1j", "libssl.so.1.1.1i",
    "libssl.so.1.1.1h", "libssl.so.1.1.1g", "libssl.so.1.1.1f", "libssl.so.1.1.1e", "libssl.so.1.1.1d",
    "libssl.so.1.1.1c", "libssl.so.1.1.1b", "libssl.so.1.1.1a", "libssl.so.1.1.1",  "libssl.so.1.1.0l",
    "libssl.so.1.1.0k", "libssl.so.1.1.0j", "libssl.so.1.1.0i", "libssl.so.1.1.0h", "libssl.so.1.1.0g",
    "libssl.so.1.1.0f", "libssl.so.1.1.0e", "libssl.so.1.1.0d", "libssl.so.1.1.0c", "libssl.so.1.1.0b",
    "libssl.so.1.1.0a", "libssl.so.1.1.0",  "libssl.so.1.0.2t", "libssl.so.1.0.2s", "libssl.so.1.0.2r",
    "libssl.so.1.0.2q", "libssl.so.1.0.2p", "libssl.so.1.0.2o", "libssl.so.1.0.2n", "libssl.so.1.0.2m",
    "libssl.so.1.0.2l", "libssl.so.1.0.2k", "libssl.so.1.0.2j", "libssl.so.1.0.2i", "libssl.so.1.0.2h",
    "libssl.so.1.0.2g", "libssl.so.1.0.2f", "libssl.so.1.0.2e", "libssl.so.1.0.2d", "libssl.so.1.0.2c",
    "libssl.so.1.0.2b", "libssl.so.1.0.2a", "libssl.so.1.0.2",  "libssl.so.1.0.1w", "libssl.so.1.0.1v",
    "libssl.so.1.0.1u", "libssl.so.1.0.1t", "libssl.so.1.0.1s", "libssl.so.1.0.1r", "libssl.so.1.0.1q",
    "libssl.so.1.0.1p", "libssl.so.1.0.1o", "libssl.so.1.0.1n", "libssl.so.1.0.1m", "libssl.so.1.0.1l",
    "libssl.so.1.0.1k", "libssl.so.1.0.1j", "libssl.so.1.0.1i", "libssl.so.1.0.1h", "libssl.so.1.0.1g",
    "libssl.so.1.0.1f", "libssl.so.1.0.1e", "libssl.so.1.0.1",  "libssl.so.1.0.0",  nullptr};

namespace
{

using Dynamic::Function;
using Dynamic::OptionalFunction;
using LockCallback = void (*)(int mode, int n, const char *file, int line);

// Built at the first call and, being a local static, only once even when threads race for it. The
// wrappers' static bindings take library() as an argument, so this object is complete before them
// and is destroyed after them at exit.
Library &library()
{
    static Library object;
    return object;
}

// The locking callback handed to a 1.0 library. OpenSSL passes a lock number and a mode whose
// lowest bit means lock: mode 5 (lock, read) locks, mode 10 (unlock, write) unlocks.
void do_lock(int mode, int n, const char * /*file*/, int /*line*/)
{
    auto &mutexes = library().mutexes;
    // A number without a mutex is ignored; with an empty vector that covers every number. The sign
    // is tested first because the cast would turn a negative number into a huge index.
    if (n < 0 || static_cast<size_t>(n) >= mutexes.size()) return;
    // Shared and exclusive requests alike take the mutex exclusively.
    if (mode & 1)
        mutexes[n].lock();
    else
        mutexes[n].unlock();
}

// Facts of the 1.0 structure layouts on 64-bit Linux, read only with such a library.
constexpr size_t legacyKeyReferences = 8;          // EVP_PKEY: third 32-bit field
constexpr int legacyKeyLock = 10;                  // CRYPTO_LOCK_EVP_PKEY
constexpr size_t legacyCertificateReferences = 28; // X509: after three pointers and an int
constexpr int legacyCertificateLock = 3;           // CRYPTO_LOCK_X509
constexpr size_t legacyCipherContextSize = 168;    // sizeof(EVP_CIPHER_CTX)
constexpr size_t legacyValidity = 4;               // X509_CINF: fifth pointer member
constexpr size_t legacyContextCiphers = 1;         // SSL_CTX: second pointer member

// Reads a T stored `offset` bytes into an opaque object. The offset is in bytes, not elements, and
// nothing checks it: it must come from the layout constants above and be used with a 1.0 library.
template <typename T> T member(const void *object, size_t offset)
{
    return *reinterpret_cast<const T *>(static_cast<const char *>(object) + offset);
}

// The X509_VAL of a 1.0 certificate: certificate -> cert_info -> validity.
ASN1_TIME **legacyValidityOf(X509 *certificate)
{
    // The cell at offset 0 is the pointer to cert_info, whose members are then indexed as an array
    // of pointers; index 4 is byte 32 on a 64-bit system.
    auto *information = member<void **>(certificate, 0);
    return static_cast<ASN1_TIME **>(information[legacyValidity]);
}

// Adds a reference where 1.0 has no up_ref function. The counter is changed under the OpenSSL lock
// number given, the same one the library takes when it releases a reference.
int legacyUpRef(void *object, size_t offset, int lock)
{
    static const Function<int(int *, int, int, const char *, int)> add_lock(library(), "CRYPTO_add_lock");
    auto *counter = reinterpret_cast<int *>(static_cast<char *>(object) + offset);
    // CRYPTO_add_lock returns the new count. A live object goes from 1 to 2 and gives 1 (success);
    // a result of 1 means the count was 0 before, so the object was already released, and gives 0.
    return add_lock(counter, 1, lock, __FILE__, __LINE__) != 1 ? 1 : 0;
}

} // namespace

// Binds the entry point of the same name. The type comes from the declaration in the header, so a
// signature changed there changes the binding with it. It declares `func` and so can stand once in
// a scope.
#define REQUIRED(name) static const Function<decltype(name)> func(library(), #name)
// The series' name chosen once, at the first call.
#define SERIES(name, old, modern)                                                                                      \
    static const Function<decltype(name)> func(library(), library().legacy ? (old) : (modern))
// The stack functions differ between the series by prefix alone. Adjacent literals join: "num"
// becomes "sk_num" for 1.0 and "OPENSSL_sk_num" from 1.1 on.
#define STACK(name, operation) SERIES(name, "sk_" operation, "OPENSSL_sk_" operation)

// Settles which library is used and to which series it belongs. The early returns leave `legacy`
// false and `mutexes` empty, which the wrappers take as 1.1 or later.
Library::Library()
{
    // An OpenSSL already in the process with global symbols is the one to use.
    if (!valid() || dlsym(handle(), "BIO_new") == nullptr) Dynamic::Library::operator=(Dynamic::Library(versions));
    if (!valid()) return;

    // Optional lookups, because these names are exported by 1.0 but turned into macros or dropped
    // in 1.1; their presence is what identifies the series.
    OptionalFunction<void(LockCallback)> setLocking(*this, "CRYPTO_set_locking_callback");
    OptionalFunction<void()> addDigests(*this, "OpenSSL_add_all_digests");
    OptionalFunction<int()> libraryInit(*this, "SSL_library_init");
    OptionalFunction<void()> loadStrings(*this, "SSL_load_error_strings");
    OptionalFunction<LockCallback()> getLocking(*this, "CRYPTO_get_locking_callback");
    OptionalFunction<int()> numLocks(*this, "CRYPTO_num_locks");
    // No locking callback to set: 1.1 and later do their own locking and initialise themselves.
    if (!setLocking.valid()) return;
    // A library that exports TLS_client_method counts as modern even if it still has the callback
    // setter.
    if (OptionalFunction<const SSL_METHOD *()>(*this, "TLS_client_method").valid()) return;

    // Fills the name table that EVP_get_digestbyname searches; without it a 1.0 library finds no
    // digest by name.
    addDigests();
    libraryInit();
    // Loads the texts behind ERR_reason_error_string and ERR_error_string; otherwise errors of a
    // 1.0 library come out as bare numbers.
    loadStrings();
    // A callback already present belongs to other code in the process and may guard locks held
    // right now, so it is not replaced.
    if (getLocking() == nullptr)
    {
        // The mutexes exist before OpenSSL may call for them.
        mutexes = std::vector<std::mutex>(static_cast<size_t>(numLocks()));
        setLocking(&do_lock);
    }
    // Set whether or not do_lock was installed: the flag describes the library's series, while
    // `mutexes` tells whose locking is in use.
    legacy = true;
}

// Undoes the 1.0 initialisation. The body runs before the base class destructor, so the symbols
// looked up here still belong to a library this object holds.
Library::~Library()
{
    if (!valid() || !legacy || !named()) return;
    // A 1.0 library lacking one of these skips that call; nothing may leave a destructor at exit.
    try
    {
        OptionalFunction<void()> confFree(*this, "CONF_modules_free");
        OptionalFunction<void()> engineCleanup(*this, "ENGINE_cleanup");
        OptionalFunction<void(int)> confUnload(*this, "CONF_modules_unload");
        OptionalFunction<void()> evpCleanup(*this, "EVP_cleanup");
        OptionalFunction<void()> exDataCleanup(*this, "CRYPTO_cleanup_all_ex_data");
        OptionalFunction<void()> freeStrings(*this, "ERR_free_strings");
        OptionalFunction<LockCallback()> getLocking(*this, "CRYPTO_get_locking_callback");
        OptionalFunction<void(LockCallback)> setLocking(*this, "CRYPTO_set_locking_callback");
        // A callback some other component installed stays.
        if (getLocking.valid() && setLocking.valid() && getLocking() == &do_lock) setLocking(nullptr);
        // One helper for entries with and without arguments; a missing entry is skipped instead of
        // called.
        const auto call = [](const auto &entry, auto... args)
        {
            if (entry.valid()) entry(args...);
        };
        call(confFree);
        call(engineCleanup);
        // The argument 1 asks for built-in configuration modules to be unloaded too, not just
        // those loaded dynamically.
        call(confUnload, 1);
        call(evpCleanup);
        call(exDataCleanup);
        call(freeStrings);
    }
    catch (...)
    {
    }
}

// The first call builds the library object and so may load OpenSSL and initialise it.
bool valid()
{
    return library().valid();
}

// For looking up symbols that have no wrapper here. The handle belongs to the library object; the
// caller must not close it.
void *handle()
{
    return library().handle();
}

// Tests for the context-level entry point, which came with 1.1.0 together with the per-connection
// DANE calls. The wrappers for those calls bind without a fallback, so ask here first.
bool supportsDane()
{
    const auto &object = library();
    return object.valid() && dlsym(object.handle(), "SSL_CTX_dane_enable") != nullptr;
}

const char *OpenSSL_version(int type)
{
    // The only name since 1.1; 1.0 knew it as SSLeay_version.
    static const OptionalFunction<decltype(OpenSSL_version)> func1(library(), "OpenSSL_version");
    if (func1.valid()) return func1(type);
    // Reached when the first lookup found nothing; being a local static, this binding is not
    // attempted on a library that has the modern name.
    static const Function<decltype(OpenSSL_version)> func2(library(), "SSLeay_version");
    return func2(type);
}

// For functions that OpenSSL 3 exports under a new name, keeping the old one as a macro in its
// headers. The old name is tried first, which serves 1.0 and 1.1; the new one is bound only if
// that fails. `#name` is the literal argument, so macro expansion does not alter it.
#define BRIDGE_RENAMED(result, name, type, modern)                                                                     \
    result name(type argument)                                                                                         \
    {                                                                                                                  \
        static const OptionalFunction<decltype(name)> func1(library(), #name);                                         \
        if (func1.valid()) return func1(argument);                                                                     \
        static const Function<decltype(name)> func2(library(), modern);                                                \
        return func2(argument);                                                                                        \
    }
BRIDGE_RENAMED(int, EVP_MD_size, const EVP_MD *, "EVP_MD_get_size")
BRIDGE_RENAMED(int, EVP_MD_type, const EVP_MD *, "EVP_MD_get_type")
BRIDGE_RENAMED(int, EVP_CIPHER_key_length, const EVP_CIPHER *, "EVP_CIPHER_get_key_length")
BRIDGE_RENAMED(int, EVP_CIPHER_iv_length, const EVP_CIPHER *, "EVP_CIPHER_get_iv_length")
BRIDGE_RENAMED(int, EVP_CIPHER_block_size, const EVP_CIPHER *, "EVP_CIPHER_get_block_size")
BRIDGE_RENAMED(int, EVP_PKEY_size, EVP_PKEY *, "EVP_PKEY_get_size")
BRIDGE_RENAMED(X509 *, SSL_get_peer_certificate, const SSL *, "SSL_get1_peer_certificate")

EVP_MD_CTX *EVP_MD_CTX_new()
{
    // 1.0 calls the pair create and destroy. The context must go back through EVP_MD_CTX_free
    // below, which selects the matching name.
    SERIES(EVP_MD_CTX_new, "EVP_MD_CTX_create", "EVP_MD_CTX_new");
    return func();
}

void EVP_MD_CTX_free(EVP_MD_CTX *context)
{
    SERIES(EVP_MD_CTX_free, "EVP_MD_CTX_destroy", "EVP_MD_CTX_free");
    func(context);
}

// Returns a heap context in both series. If the library has no allocating function under the
// chosen name, the memory comes from malloc and the matching branch of EVP_CIPHER_CTX_free must
// release it.
EVP_CIPHER_CTX *EVP_CIPHER_CTX_new()
{
    static const OptionalFunction<decltype(EVP_CIPHER_CTX_new)> func(
        library(), library().legacy ? "EVP_CIPHER_CTX_create" : "EVP_CIPHER_CTX_new");
    if (func.valid()) return func();
    static const Function<void(EVP_CIPHER_CTX *)> init(library(), "EVP_CIPHER_CTX_init");
    // A 1.0 context is the caller's memory; a failed allocation is a null context, as OpenSSL reports it.
    auto *context = static_cast<EVP_CIPHER_CTX *>(std::malloc(legacyCipherContextSize));
    // malloc leaves the bytes undefined; the context has to be initialised before a cipher call
    // looks at its fields.
    if (context != nullptr) init(context);
    return context;
}

// Mirrors EVP_CIPHER_CTX_new: either the library frees its own context, or the malloc'ed one is
// cleaned up and freed here.
void EVP_CIPHER_CTX_free(EVP_CIPHER_CTX *context)
{
    static const OptionalFunction<decltype(EVP_CIPHER_CTX_free)> func(
        library(), library().legacy ? "EVP_CIPHER_CTX_destroy" : "EVP_CIPHER_CTX_free");
    if (func.valid()) return func(context);
    static const Function<int(EVP_CIPHER_CTX *)> cleanup(library(), "EVP_CIPHER_CTX_cleanup");
    // The library's own free accepts null; the cleanup call below would dereference it, so null
    // ends here.
    if (context == nullptr) return;
    // Cleanup releases the cipher data, with the key schedule, that the context points to; it must
    // come before the block itself is freed.
    cleanup(context);
    std::free(context);
}

// On success (1) the caller holds one more reference and owes one more EVP_PKEY_free. The fallback
// serves a 1.0 library, which has the counter but no function for it.
int EVP_PKEY_up_ref(EVP_PKEY *key)
{
    static const OptionalFunction<decltype(EVP_PKEY_up_ref)> up_ref(library(), "EVP_PKEY_up_ref");
    if (up_ref.valid()) return up_ref(key);
    return legacyUpRef(key, legacyKeyReferences, legacyKeyLock);
}

// Works as EVP_PKEY_up_ref does, with the certificate's own counter offset and lock. This shares
// the object, unlike X509_dup, which makes a second one.
int X509_up_ref(X509 *certificate)
{
    static const OptionalFunction<decltype(X509_up_ref)> up_ref(library(), "X509_up_ref");
    if (up_ref.valid()) return up_ref(certificate);
    return legacyUpRef(certificate, legacyCertificateReferences, legacyCertificateLock);
}

// The SSLv23 name in 1.0 stands for the same idea: a method that negotiates the protocol version.
// Versions to be refused are excluded by options on the context.
const SSL_METHOD *TLS_client_method()
{
    SERIES(TLS_client_method, "SSLv23_client_method", "TLS_client_method");
    return func();
}

const SSL_METHOD *TLS_server_method()
{
    SERIES(TLS_server_method, "SSLv23_server_method", "TLS_server_method");
    return func();
}

// Adds to the options already set and returns the resulting mask, through either path; it does not
// clear bits that are absent from `options`.
long SSL_CTX_set_options(SSL_CTX *context, long options)
{
    // A macro over SSL_CTX_ctrl in the 1.0 series (SSL_CTRL_OPTIONS).
    if (library().legacy) return OpenSSL::SSL_CTX_ctrl(context, 32, options, nullptr);
    REQUIRED(SSL_CTX_set_options);
    return func(context, options);
}

// Returns 1 when the level was set and -1 when the library has no security levels, as in 1.0, so a
// caller can tell the two apart.
int SSL_CTX_set_security_level(SSL_CTX *context, int level)
{
    // The entry point returns nothing; binding it with a result would read a stray register.
    static const OptionalFunction<void(SSL_CTX *, int)> func(library(), "SSL_CTX_set_security_level");
    if (!func.valid()) return -1;
    func(context, level);
    return 1;
}

// For TLS 1.3 suites, which SSL_CTX_set_cipher_list does not cover. A library without the function
// gives 0, the same value OpenSSL uses for a list it rejects.
int SSL_CTX_set_ciphersuites(SSL_CTX *context, const char *list)
{
    static const OptionalFunction<decltype(SSL_CTX_set_ciphersuites)> func(library(), "SSL_CTX_set_ciphersuites");
    return func.valid() ? func(context, list) : 0;
}

// The list belongs to the context and must not be freed. A 1.0 library does not export the
// accessor, so the pointer is read from the structure.
stack_st_SSL_CIPHER *SSL_CTX_get_ciphers(const SSL_CTX *context)
{
    static const OptionalFunction<decltype(SSL_CTX_get_ciphers)> func(library(), "SSL_CTX_get_ciphers");
    if (func.valid()) return func(context);
    // The field read below needs a real object; without this test a null context would be read at
    // address 8.
    if (context == nullptr) return nullptr;
    // The constant counts pointers and member() wants bytes: 1 * 8 = 8 on a 64-bit system.
    return member<stack_st_SSL_CIPHER *>(context, legacyContextCiphers * sizeof(void *));
}

// Zero or a negative result is passed on as it is; SSL_get_error then tells a closed connection
// from one that must wait.
int SSL_read(SSL *ssl, void *buffer, int size)
{
    REQUIRED(SSL_read);
    const int result = func(ssl, buffer, size);
    // Tells Valgrind that the received bytes are defined. Just `result` bytes are marked: after
    // 100 bytes into a 4096-byte buffer the other 3996 keep their state.
    if (result > 0) VALGRIND_MAKE_MEM_DEFINED(buffer, result);
    return result;
}

void SSL_set_hostflags(SSL *ssl, unsigned long flags)
{
    // OpenSSL declares the flags as unsigned int, unlike the wrapper, so the type is written out
    // here. The cast keeps the low 32 bits.
    static const Function<void(SSL *, unsigned int)> func(library(), "SSL_set_hostflags");
    func(ssl, static_cast<unsigned int>(flags));
}

// Releases memory OpenSSL allocated for the caller, such as the text from BN_bn2dec or
// ASN1_STRING_to_UTF8. It must not be given memory from plain malloc.
void CRYPTO_free(void *pointer)
{
    // The name is the same in both series but the argument list is not: since 1.1 the function
    // also takes a file and line. Each branch has its own binding, made when that branch is first
    // taken.
    if (library().legacy)
    {
        static const Function<void(void *)> func(library(), "CRYPTO_free");
        return func(pointer);
    }
    static const Function<void(void *, const char *, int)> func(library(), "CRYPTO_free");
    func(pointer, __FILE__, __LINE__);
}

// The number is the encoded one, counted from zero: an X.509 v3 certificate gives 2.
long X509_version(const X509 *certificate)
{
    if (library().legacy)
    {
        // X509_get_version of 1.0: ASN1_INTEGER_get(certificate->cert_info->version).
        static const Function<long(const ASN1_INTEGER *)> func(library(), "ASN1_INTEGER_get");
        // The inner read fetches cert_info, the outer its first member, the version. A v1
        // certificate leaves that null, and ASN1_INTEGER_get gives 0 for null, the right encoded
        // value.
        return func(member<const ASN1_INTEGER *>(member<const void *>(certificate, 0), 0));
    }
    static const Function<long(const X509 *)> func(library(), "X509_get_version");
    return func(certificate);
}

// The trailing underscore keeps the name apart from X509_get_notBefore, a macro in OpenSSL's
// headers. The time is part of the certificate: it must not be freed and ends with it.
ASN1_TIME *X509_get_notBefore_(X509 *certificate)
{
    // X509_VAL consists of two pointers, notBefore at index 0 and notAfter at index 1.
    if (library().legacy) return legacyValidityOf(certificate)[0];
    static const Function<ASN1_TIME *(X509 *)> func(library(), "X509_getm_notBefore");
    return func(certificate);
}

// Same rules as the start time above; the 1.0 path takes the second pointer of the same pair.
ASN1_TIME *X509_get_notAfter_(X509 *certificate)
{
    if (library().legacy) return legacyValidityOf(certificate)[1];
    static const Function<ASN1_TIME *(X509 *)> func(library(), "X509_getm_notAfter");
    return func(certificate);
}

// Returns the new length, or 0 when memory runs out. `length` must not be negative, since the cast
// would turn it into an enormous size.
size_t BUF_MEM_grow(BUF_MEM *buffer, int length)
{
    static const Function<size_t(BUF_MEM *, size_t)> func(library(), "BUF_MEM_grow");
    return func(buffer, static_cast<size_t>(length));
}

// Takes the oldest error off the calling thread's queue, so a second call gives the next one; 0
// means the queue is empty. Keep the value if it is needed twice.
unsigned long ERR_get_error()
{
    REQUIRED(ERR_get_error);
    return func();
}

// Gives null for a code without a loaded text, which Exception replaces by words of its own. The
// text is static and not to be freed.
const char *ERR_reason_error_string(unsigned long code)
{
    REQUIRED(ERR_reason_error_string);
    return func(code);
}

// Writes into `buffer` and returns it, so the result lives as long as the buffer; Errors copies it
// into a string at once.
char *ERR_error_string(unsigned long code, char *buffer)
{
    REQUIRED(ERR_error_string);
    return func(code, buffer);
}

// Called before an operation whose failure will be explained from the queue, since errors left by
// earlier calls would be read first.
void ERR_clear_error()
{
    REQUIRED(ERR_clear_error);
    func();
}

// The result has to be tested: 1 means the buffer was filled with random bytes, and after another
// value its content must not be used.
int RAND_bytes(unsigned char *buffer, int size)
{
    REQUIRED(RAND_bytes);
    return func(buffer, size);
}

// `out` needs 20 bytes. With a null `out` OpenSSL uses one static buffer, which threads would
// overwrite for each other.
unsigned char *SHA1(const unsigned char *data, size_t length, unsigned char *out)
{
    REQUIRED(SHA1);
    return func(data, length, out);
}

// `out` needs 32 bytes; the null case is as for SHA1.
unsigned char *SHA256(const unsigned char *data, size_t length, unsigned char *out)
{
    REQUIRED(SHA256);
    return func(data, length, out);
}

// `out` needs 64 bytes; the null case is as for SHA1.
unsigned char *SHA512(const unsigned char *data, size_t length, unsigned char *out)
{
    REQUIRED(SHA512);
    return func(data, length, out);
}

// Writes 4 characters per 3 bytes begun, without line breaks, then a terminating zero. 10 bytes
// give 16 characters, so `out` needs 17; the result is 16, without the zero.
int EVP_EncodeBlock(unsigned char *out, const unsigned char *data, int length)
{
    REQUIRED(EVP_EncodeBlock);
    return func(out, data, length);
}

// `out` needs 16 bytes; the null case is as for SHA1.
unsigned char *MD5(const unsigned char *data, size_t length, unsigned char *out)
{
    REQUIRED(MD5);
    return func(data, length, out);
}

// Null for an unknown name. With 1.0 the lookup relies on the digests registered by the Library
// constructor.
const EVP_MD *EVP_get_digestbyname(const char *name)
{
    REQUIRED(EVP_get_digestbyname);
    return func(name);
}

// Null for an unknown name. With 1.0 it finds what SSL_library_init registered, since the Library
// constructor does not add the full cipher table.
const EVP_CIPHER *EVP_get_cipherbyname(const char *name)
{
    REQUIRED(EVP_get_cipherbyname);
    return func(name);
}

// A real digest object whose output is zero bytes long, not a null pointer.
const EVP_MD *EVP_md_null()
{
    REQUIRED(EVP_md_null);
    return func();
}

// This and the digest getters below return shared constant objects; there is nothing to free.
const EVP_MD *EVP_md5()
{
    REQUIRED(EVP_md5);
    return func();
}

const EVP_MD *EVP_sha1()
{
    REQUIRED(EVP_sha1);
    return func();
}

const EVP_MD *EVP_sha224()
{
    REQUIRED(EVP_sha224);
    return func();
}

const EVP_MD *EVP_sha256()
{
    REQUIRED(EVP_sha256);
    return func();
}

const EVP_MD *EVP_sha384()
{
    REQUIRED(EVP_sha384);
    return func();
}

const EVP_MD *EVP_sha512()
{
    REQUIRED(EVP_sha512);
    return func();
}

const EVP_MD *EVP_ripemd160()
{
    REQUIRED(EVP_ripemd160);
    return func();
}

const EVP_CIPHER *EVP_aes_256_cbc()
{
    REQUIRED(EVP_aes_256_cbc);
    return func();
}

// `out` must hold the digest's full size, for example 32 bytes with SHA-256; the length written
// goes to `outLength`. Null is returned on failure.
unsigned char *HMAC(const EVP_MD *md, const void *key, int keyLength, const unsigned char *data, size_t length,
                    unsigned char *out, unsigned int *outLength)
{
    REQUIRED(HMAC);
    return func(md, key, keyLength, data, length, out, outLength);
}

BIO *BIO_new(const BIO_METHOD *method)
{
    REQUIRED(BIO_new);
    return func(method);
}

// The BIO reads from the caller's buffer without copying it, so the buffer must outlive the BIO. A
// length of -1 makes OpenSSL measure a zero-terminated string.
BIO *BIO_new_mem_buf(void *buffer, int length)
{
    REQUIRED(BIO_new_mem_buf);
    return func(buffer, length);
}

void BIO_set_flags(BIO *bio, int flags)
{
    REQUIRED(BIO_set_flags);
    func(bio, flags);
}

// Used after a failed read or write: with BioFlagsShouldRetry set, the operation may be repeated
// instead of being treated as an error.
int BIO_test_flags(BIO *bio, int flags)
{
    REQUIRED(BIO_test_flags);
    return func(bio, flags);
}

// Puts `bio` in front of `append` and returns `bio`: writes enter the first and leave through the
// last.
BIO *BIO_push(BIO *bio, BIO *append)
{
    REQUIRED(BIO_push);
    return func(bio, append);
}

// May accept fewer than `length` bytes; the result is the count taken, or zero or less when
// nothing was written.
int BIO_write(BIO *bio, const void *data, int length)
{
    REQUIRED(BIO_write);
    return func(bio, data, length);
}

int BIO_read(BIO *bio, void *data, int length)
{
    REQUIRED(BIO_read);
    return func(bio, data, length);
}

// The one entry behind many BIO macros. What `larg` and `parg` mean, and what is returned, depends
// on `command`; see BioControlInfo and BioControlFlush.
long BIO_ctrl(BIO *bio, int command, long larg, void *parg)
{
    REQUIRED(BIO_ctrl);
    return func(bio, command, larg, parg);
}

// Releases this BIO alone. Other members of a chain built with BIO_push need their own call, and
// their pointers must be kept for it.
int BIO_free(BIO *bio)
{
    REQUIRED(BIO_free);
    return func(bio);
}

// A filter, to be pushed in front of another BIO. It holds back an incomplete group of three
// bytes, so an encoder must send BioControlFlush before the result is complete.
const BIO_METHOD *BIO_f_base64()
{
    REQUIRED(BIO_f_base64);
    return func();
}

// A growing memory buffer. By default reading from it when empty gives -1 with the retry flag set,
// not an end of file.
const BIO_METHOD *BIO_s_mem()
{
    REQUIRED(BIO_s_mem);
    return func();
}

const BIO_METHOD *BIO_s_file()
{
    REQUIRED(BIO_s_file);
    return func();
}

RSA *RSA_new()
{
    REQUIRED(RSA_new);
    return func();
}

// The modulus length in bytes, which is also the size of a signature or ciphertext: 2048 bits give
// 256.
int RSA_size(const RSA *rsa)
{
    REQUIRED(RSA_size);
    return func(rsa);
}

// Has three outcomes: 1 for a consistent key, 0 for an inconsistent one and -1 when the check
// itself failed. Compare with 1, since -1 also counts as true.
int RSA_check_key(const RSA *rsa)
{
    REQUIRED(RSA_check_key);
    return func(rsa);
}

// Fills an existing object from RSA_new. The exponent stays the caller's and must be freed by the
// caller.
int RSA_generate_key_ex(RSA *rsa, int bits, BIGNUM *exponent, BN_GENCB *callback)
{
    REQUIRED(RSA_generate_key_ex);
    return func(rsa, bits, exponent, callback);
}

// `to` needs RSA_size(rsa) bytes. The result is the number of bytes written or -1.
int RSA_private_encrypt(int length, const unsigned char *from, unsigned char *to, RSA *rsa, int padding)
{
    REQUIRED(RSA_private_encrypt);
    return func(length, from, to, rsa, padding);
}

// Padding takes room from the input: with PKCS #1 v1.5 at least 11 bytes, so a 256-byte modulus
// takes up to 245 bytes of data.
int RSA_public_encrypt(int length, const unsigned char *from, unsigned char *to, RSA *rsa, int padding)
{
    REQUIRED(RSA_public_encrypt);
    return func(length, from, to, rsa, padding);
}

int RSA_public_decrypt(int length, const unsigned char *from, unsigned char *to, RSA *rsa, int padding)
{
    REQUIRED(RSA_public_decrypt);
    return func(length, from, to, rsa, padding);
}

// The plaintext is usually shorter than the modulus; the result is its length, and -1 means
// failure.
int RSA_private_decrypt(int length, unsigned char *from, unsigned char *to, RSA *rsa, int padding)
{
    REQUIRED(RSA_private_decrypt);
    return func(length, from, to, rsa, padding);
}

void RSA_free(RSA *rsa)
{
    REQUIRED(RSA_free);
    func(rsa);
}

// `type` is the NID of the digest algorithm, which goes into the signature, while `digest` is the
// finished hash. The signature buffer needs RSA_size(rsa) bytes.
int RSA_sign(int type, const unsigned char *digest, unsigned int length, unsigned char *signature,
             unsigned int *signatureLength, RSA *rsa)
{
    REQUIRED(RSA_sign);
    return func(type, digest, length, signature, signatureLength, rsa);
}

EC_KEY *EC_KEY_new()
{
    REQUIRED(EC_KEY_new);
    return func();
}

// Unlike EC_KEY_new, the key comes with its group set, so it is ready for EC_KEY_generate_key.
// Null means the library does not know the curve.
EC_KEY *EC_KEY_new_by_curve_name(int nid)
{
    REQUIRED(EC_KEY_new_by_curve_name);
    return func(nid);
}

EC_KEY *EC_KEY_dup(const EC_KEY *key)
{
    REQUIRED(EC_KEY_dup);
    return func(key);
}

int EC_KEY_generate_key(EC_KEY *key)
{
    REQUIRED(EC_KEY_generate_key);
    return func(key);
}

int EC_KEY_check_key(const EC_KEY *key)
{
    REQUIRED(EC_KEY_check_key);
    return func(key);
}

// The "get0" results here and below are borrowed from the key: not to be freed, and gone when the
// key is.
const EC_GROUP *EC_KEY_get0_group(const EC_KEY *key)
{
    REQUIRED(EC_KEY_get0_group);
    return func(key);
}

const EC_POINT *EC_KEY_get0_public_key(const EC_KEY *key)
{
    REQUIRED(EC_KEY_get0_public_key);
    return func(key);
}

const BIGNUM *EC_KEY_get0_private_key(const EC_KEY *key)
{
    REQUIRED(EC_KEY_get0_private_key);
    return func(key);
}

// The point is copied into the key, so the caller keeps its own and still has to free it. The key
// needs its group first.
int EC_KEY_set_public_key(EC_KEY *key, const EC_POINT *point)
{
    REQUIRED(EC_KEY_set_public_key);
    return func(key, point);
}

// Copies the number, as with the public point; it does not derive the public key from it.
int EC_KEY_set_private_key(EC_KEY *key, const BIGNUM *number)
{
    REQUIRED(EC_KEY_set_private_key);
    return func(key, number);
}

void EC_KEY_free(EC_KEY *key)
{
    REQUIRED(EC_KEY_free);
    func(key);
}

EC_POINT *EC_POINT_new(const EC_GROUP *group)
{
    REQUIRED(EC_POINT_new);
    return func(group);
}

EC_POINT *EC_POINT_dup(const EC_POINT *point, const EC_GROUP *group)
{
    REQUIRED(EC_POINT_dup);
    return func(point, group);
}

void EC_POINT_free(EC_POINT *point)
{
    REQUIRED(EC_POINT_free);
    func(point);
}

// `x` and `y` must exist beforehand and are overwritten; `context` may be null, and OpenSSL then
// makes a temporary one.
int EC_POINT_get_affine_coordinates_GFp(const EC_GROUP *group, const EC_POINT *point, BIGNUM *x, BIGNUM *y,
                                        BN_CTX *context)
{
    REQUIRED(EC_POINT_get_affine_coordinates_GFp);
    return func(group, point, x, y, context);
}

// With a null `out` it returns the size needed. An uncompressed P-256 point takes 1 + 32 + 32 = 65
// bytes; 0 means failure.
size_t EC_POINT_point2oct(const EC_GROUP *group, const EC_POINT *point, point_conversion_form_t form,
                          unsigned char *out, size_t length, BN_CTX *context)
{
    REQUIRED(EC_POINT_point2oct);
    return func(group, point, form, out, length, context);
}

// `point` must already be made for this group. Data that does not describe a point on the curve is
// refused with 0.
int EC_POINT_oct2point(const EC_GROUP *group, EC_POINT *point, const unsigned char *data, size_t length,
                       BN_CTX *context)
{
    REQUIRED(EC_POINT_oct2point);
    return func(group, point, data, length, context);
}

// Without a `kdf` the raw shared secret is copied out, cut to `outLength`. The result is the
// number of bytes, zero or less on failure.
int ECDH_compute_key(void *out, size_t outLength, const EC_POINT *peer, EC_KEY *key, KdfCallback kdf)
{
    REQUIRED(ECDH_compute_key);
    return func(out, outLength, peer, key, kdf);
}

EVP_PKEY *EVP_PKEY_new()
{
    REQUIRED(EVP_PKEY_new);
    return func();
}

// "set1" adds a reference of the key's own, so the caller still frees its `rsa`; the EC version
// below follows the same rule.
int EVP_PKEY_set1_RSA(EVP_PKEY *key, RSA *rsa)
{
    REQUIRED(EVP_PKEY_set1_RSA);
    return func(key, rsa);
}

int EVP_PKEY_set1_EC_KEY(EVP_PKEY *key, EC_KEY *ec)
{
    REQUIRED(EVP_PKEY_set1_EC_KEY);
    return func(key, ec);
}

// "get1" hands out a new reference, which the caller gives back with RSA_free; null when the key
// is of another type.
RSA *EVP_PKEY_get1_RSA(EVP_PKEY *key)
{
    REQUIRED(EVP_PKEY_get1_RSA);
    return func(key);
}

EC_KEY *EVP_PKEY_get1_EC_KEY(EVP_PKEY *key)
{
    REQUIRED(EVP_PKEY_get1_EC_KEY);
    return func(key);
}

void EVP_PKEY_free(EVP_PKEY *key)
{
    REQUIRED(EVP_PKEY_free);
    func(key);
}

// Returns a key the caller owns, or null with the reason in the error queue. Reading advances the
// BIO past the block.
EVP_PKEY *PEM_read_bio_PUBKEY(BIO *bio, EVP_PKEY **key, PasswordCallback *callback, void *userdata)
{
    REQUIRED(PEM_read_bio_PUBKEY);
    return func(bio, key, callback, userdata);
}

// With a null callback, OpenSSL takes `userdata` as a zero-terminated passphrase; if both are null
// and the key is encrypted, it prompts on the terminal.
EVP_PKEY *PEM_read_bio_PrivateKey(BIO *bio, EVP_PKEY **key, PasswordCallback *callback, void *userdata)
{
    REQUIRED(PEM_read_bio_PrivateKey);
    return func(bio, key, callback, userdata);
}

RSA *PEM_read_bio_RSAPrivateKey(BIO *bio, RSA **rsa, PasswordCallback *callback, void *userdata)
{
    REQUIRED(PEM_read_bio_RSAPrivateKey);
    return func(bio, rsa, callback, userdata);
}

// Takes one certificate from the BIO, so a chain is read by repeated calls until null. That last
// call leaves an error in the queue, which ERR_clear_error removes.
X509 *PEM_read_bio_X509(BIO *bio, X509 **certificate, PasswordCallback *callback, void *userdata)
{
    REQUIRED(PEM_read_bio_X509);
    return func(bio, certificate, callback, userdata);
}

// Also accepts the "TRUSTED CERTIFICATE" form and keeps the trust settings it carries.
X509 *PEM_read_bio_X509_AUX(BIO *bio, X509 **certificate, PasswordCallback *callback, void *userdata)
{
    REQUIRED(PEM_read_bio_X509_AUX);
    return func(bio, certificate, callback, userdata);
}

// A null `cipher` writes the key unencrypted. Otherwise `passphrase` is used, or the callback when
// that is null.
int PEM_write_bio_PrivateKey(BIO *bio, EVP_PKEY *key, const EVP_CIPHER *cipher, unsigned char *passphrase,
                             int passphraseLength, PasswordCallback *callback, void *userdata)
{
    REQUIRED(PEM_write_bio_PrivateKey);
    return func(bio, key, cipher, passphrase, passphraseLength, callback, userdata);
}

int PEM_write_bio_PUBKEY(BIO *bio, EVP_PKEY *key)
{
    REQUIRED(PEM_write_bio_PUBKEY);
    return func(bio, key);
}

// Copies the running state, so a digest of the data so far can be finished on the copy while the
// original goes on.
int EVP_MD_CTX_copy(EVP_MD_CTX *out, EVP_MD_CTX *in)
{
    REQUIRED(EVP_MD_CTX_copy);
    return func(out, in);
}

// Resets the context before starting; the _ex form below expects one already initialised and takes
// an engine, null for the default.
int EVP_DigestInit(EVP_MD_CTX *context, const EVP_MD *md)
{
    REQUIRED(EVP_DigestInit);
    return func(context, md);
}

int EVP_DigestInit_ex(EVP_MD_CTX *context, const EVP_MD *md, ENGINE *engine)
{
    REQUIRED(EVP_DigestInit_ex);
    return func(context, md, engine);
}

int EVP_DigestUpdate(EVP_MD_CTX *context, const void *data, size_t length)
{
    REQUIRED(EVP_DigestUpdate);
    return func(context, data, length);
}

// Ends the computation: the context must be initialised again before more data. `out` needs the
// digest's size, up to 64 bytes.
int EVP_DigestFinal_ex(EVP_MD_CTX *context, unsigned char *out, unsigned int *length)
{
    REQUIRED(EVP_DigestFinal_ex);
    return func(context, out, length);
}

// The buffer needs EVP_PKEY_size(key) bytes; the length actually used, which can be smaller for EC
// keys, goes to `length`.
int EVP_SignFinal(EVP_MD_CTX *context, unsigned char *signature, unsigned int *length, EVP_PKEY *key)
{
    REQUIRED(EVP_SignFinal);
    return func(context, signature, length, key);
}

// 1 means the signature matches, 0 that it does not, and a negative value an error. Test for 1, or
// an error would pass as a match.
int EVP_VerifyFinal(EVP_MD_CTX *context, const unsigned char *signature, unsigned int length, EVP_PKEY *key)
{
    REQUIRED(EVP_VerifyFinal);
    return func(context, signature, length, key);
}

// With GCM the order matters: GcmGetTag comes after the final step of encryption, GcmSetTag before
// the final step of decryption.
int EVP_CIPHER_CTX_ctrl(EVP_CIPHER_CTX *context, int type, int arg, void *ptr)
{
    REQUIRED(EVP_CIPHER_CTX_ctrl);
    return func(context, type, arg, ptr);
}

// Null arguments keep what is set, so the cipher can be chosen first and the key and IV given in a
// second call. `encrypt` is 1 or 0, or -1 to leave the direction alone.
int EVP_CipherInit_ex(EVP_CIPHER_CTX *context, const EVP_CIPHER *cipher, ENGINE *engine, const unsigned char *key,
                      const unsigned char *iv, int encrypt)
{
    REQUIRED(EVP_CipherInit_ex);
    return func(context, cipher, engine, key, iv, encrypt);
}

// Output may lag behind input: encrypting 20 bytes with a 16-byte block cipher in CBC mode writes
// 16 and holds 4 back. `out` needs room for inLength plus one block.
int EVP_CipherUpdate(EVP_CIPHER_CTX *context, unsigned char *out, int *outLength, const unsigned char *in, int inLength)
{
    REQUIRED(EVP_CipherUpdate);
    return func(context, out, outLength, in, inLength);
}

// Writes the padded rest; the 4 bytes held back above become a block of 16. When decrypting, 0
// means bad padding or, with GCM, a tag that does not match, and the plaintext must be discarded.
int EVP_CipherFinal_ex(EVP_CIPHER_CTX *context, unsigned char *out, int *outLength)
{
    REQUIRED(EVP_CipherFinal_ex);
    return func(context, out, outLength);
}

SSL_CTX *SSL_CTX_new(const SSL_METHOD *method)
{
    REQUIRED(SSL_CTX_new);
    return func(method);
}

// Gives up one reference; connections made from the context hold their own and keep it alive.
void SSL_CTX_free(SSL_CTX *context)
{
    REQUIRED(SSL_CTX_free);
    func(context);
}

long SSL_CTX_ctrl(SSL_CTX *context, int command, long larg, void *parg)
{
    REQUIRED(SSL_CTX_ctrl);
    return func(context, command, larg, parg);
}

// A separate entry because function pointers do not travel through the void pointer of
// SSL_CTX_ctrl. `command` decides the callback's true type, to which the caller's cast must
// correspond.
long SSL_CTX_callback_ctrl(SSL_CTX *context, int command, void (*callback)())
{
    REQUIRED(SSL_CTX_callback_ctrl);
    return func(context, command, callback);
}

// The context takes its own reference, so the caller still frees the certificate.
int SSL_CTX_use_certificate(SSL_CTX *context, X509 *certificate)
{
    REQUIRED(SSL_CTX_use_certificate);
    return func(context, certificate);
}

int SSL_CTX_use_certificate_file(SSL_CTX *context, const char *file, int type)
{
    REQUIRED(SSL_CTX_use_certificate_file);
    return func(context, file, type);
}

// The PEM file must begin with the host's own certificate, followed by the intermediates; the call
// above loads a single certificate.
int SSL_CTX_use_certificate_chain_file(SSL_CTX *context, const char *file)
{
    REQUIRED(SSL_CTX_use_certificate_chain_file);
    return func(context, file);
}

int SSL_CTX_use_PrivateKey_file(SSL_CTX *context, const char *file, int type)
{
    REQUIRED(SSL_CTX_use_PrivateKey_file);
    return func(context, file, type);
}

// Compares the private key with the certificate, so it makes sense after both have been loaded.
int SSL_CTX_check_private_key(const SSL_CTX *context)
{
    REQUIRED(SSL_CTX_check_private_key);
    return func(context);
}

// Covers TLS 1.2 and below. Unknown names in the list are skipped, and it fails when no cipher is
// left.
int SSL_CTX_set_cipher_list(SSL_CTX *context, const char *list)
{
    REQUIRED(SSL_CTX_set_cipher_list);
    return func(context, list);
}

int SSL_CTX_set_default_verify_paths(SSL_CTX *context)
{
    REQUIRED(SSL_CTX_set_default_verify_paths);
    return func(context);
}

// Either path may be null, but not both. Files in the directory are found by hashed subject name,
// not by listing it.
int SSL_CTX_load_verify_locations(SSL_CTX *context, const char *file, const char *directory)
{
    REQUIRED(SSL_CTX_load_verify_locations);
    return func(context, file, directory);
}

// Has to succeed before SSL_dane_enable can work on a connection made from this context.
int SSL_CTX_dane_enable(SSL_CTX *context)
{
    REQUIRED(SSL_CTX_dane_enable);
    return func(context);
}

SSL *SSL_new(SSL_CTX *context)
{
    REQUIRED(SSL_new);
    return func(context);
}

// Accepts null. Also releases the socket BIO made by SSL_set_fd, but leaves the descriptor open,
// so closing it stays with the caller.
void SSL_free(SSL *ssl)
{
    REQUIRED(SSL_free);
    func(ssl);
}

int SSL_set_fd(SSL *ssl, int fd)
{
    REQUIRED(SSL_set_fd);
    return func(ssl, fd);
}

void SSL_set_connect_state(SSL *ssl)
{
    REQUIRED(SSL_set_connect_state);
    func(ssl);
}

void SSL_set_accept_state(SSL *ssl)
{
    REQUIRED(SSL_set_accept_state);
    func(ssl);
}

// Moves a connection to another context, as a server does once the client's SNI name is known. It
// returns the context now in use.
SSL_CTX *SSL_set_SSL_CTX(SSL *ssl, SSL_CTX *context)
{
    REQUIRED(SSL_set_SSL_CTX);
    return func(ssl, context);
}

long SSL_ctrl(SSL *ssl, int command, long larg, void *parg)
{
    REQUIRED(SSL_ctrl);
    return func(ssl, command, larg, parg);
}

// 1 means finished. On a non-blocking socket other results are often no failure: SSL_get_error
// says whether to wait for reading or writing and call again.
int SSL_do_handshake(SSL *ssl)
{
    REQUIRED(SSL_do_handshake);
    return func(ssl);
}

// 0 is not an error: the close notice was sent but the peer's has not arrived, and a second call
// waits for it.
int SSL_shutdown(SSL *ssl)
{
    REQUIRED(SSL_shutdown);
    return func(ssl);
}

// When OpenSSL asks to retry, the call must be repeated with the same data, by default from the
// same buffer.
int SSL_write(SSL *ssl, const void *buffer, int size)
{
    REQUIRED(SSL_write);
    return func(ssl, buffer, size);
}

// Counts decrypted bytes already held by OpenSSL. Polling the socket does not show them, so drain
// them before waiting.
int SSL_pending(const SSL *ssl)
{
    REQUIRED(SSL_pending);
    return func(ssl);
}

// A bit mask: 1 for a close notice sent, 2 for one received, 3 for both.
int SSL_get_shutdown(const SSL *ssl)
{
    REQUIRED(SSL_get_shutdown);
    return func(ssl);
}

int SSL_version(const SSL *ssl)
{
    REQUIRED(SSL_version);
    return func(ssl);
}

int SSL_get_read_ahead(const SSL *ssl)
{
    REQUIRED(SSL_get_read_ahead);
    return func(ssl);
}

// Must follow the failed call directly, on the same thread and with its result. It also looks at
// the error queue, so errors left from before can distort the answer.
int SSL_get_error(const SSL *ssl, int result)
{
    REQUIRED(SSL_get_error);
    return func(ssl, result);
}

void SSL_set_read_ahead(SSL *ssl, int yes)
{
    REQUIRED(SSL_set_read_ahead);
    func(ssl, yes);
}

// Null when no name was sent.
const char *SSL_get_servername(const SSL *ssl, int type)
{
    REQUIRED(SSL_get_servername);
    return func(ssl, type);
}

// Meant for a loop from 0 upwards; null marks the end of the list.
const char *SSL_get_cipher_list(const SSL *ssl, int priority)
{
    REQUIRED(SSL_get_cipher_list);
    return func(ssl, priority);
}

// Null until a cipher has been negotiated.
const SSL_CIPHER *SSL_get_current_cipher(const SSL *ssl)
{
    REQUIRED(SSL_get_current_cipher);
    return func(ssl);
}

// Also 0 (X509_V_OK) when the peer sent no certificate, so check that one is present before
// relying on it.
long SSL_get_verify_result(const SSL *ssl)
{
    REQUIRED(SSL_get_verify_result);
    return func(ssl);
}

// A null callback leaves the one already set in place; it does not remove it.
void SSL_set_verify(SSL *ssl, int mode, VerifyCallback callback)
{
    REQUIRED(SSL_set_verify);
    func(ssl, mode, callback);
}

// Comes before the TLSA records are added and once per connection. Zero or less is failure.
int SSL_dane_enable(SSL *ssl, const char *basedomain)
{
    REQUIRED(SSL_dane_enable);
    return func(ssl, basedomain);
}

int SSL_add1_host(SSL *ssl, const char *host)
{
    REQUIRED(SSL_add1_host);
    return func(ssl, host);
}

// 1 means the record was accepted, 0 that it is unusable and was skipped, and a negative value an
// error.
int SSL_dane_tlsa_add(SSL *ssl, unsigned char usage, unsigned char selector, unsigned char matching,
                      const unsigned char *data, size_t length)
{
    REQUIRED(SSL_dane_tlsa_add);
    return func(ssl, usage, selector, matching, data, length);
}

// Adds flags to those in force and returns the earlier set.
unsigned long SSL_dane_set_flags(SSL *ssl, unsigned long flags)
{
    REQUIRED(SSL_dane_set_flags);
    return func(ssl, flags);
}

const char *SSL_CIPHER_get_name(const SSL_CIPHER *cipher)
{
    REQUIRED(SSL_CIPHER_get_name);
    return func(cipher);
}

const char *SSL_CIPHER_get_version(const SSL_CIPHER *cipher)
{
    REQUIRED(SSL_CIPHER_get_version);
    return func(cipher);
}

// Returns the effective strength and stores the nominal key length in `algorithmBits`; triple DES
// gives 112 and 168.
int SSL_CIPHER_get_bits(const SSL_CIPHER *cipher, int *algorithmBits)
{
    REQUIRED(SSL_CIPHER_get_bits);
    return func(cipher, algorithmBits);
}

uint32_t SSL_CIPHER_get_id(const SSL_CIPHER *cipher)
{
    REQUIRED(SSL_CIPHER_get_id);
    return func(cipher);
}

// With a null buffer the text is allocated and must go to CRYPTO_free; a buffer supplied by the
// caller needs at least 128 bytes.
char *SSL_CIPHER_description(const SSL_CIPHER *cipher, char *buffer, int size)
{
    REQUIRED(SSL_CIPHER_description);
    return func(cipher, buffer, size);
}

void X509_free(X509 *certificate)
{
    REQUIRED(X509_free);
    func(certificate);
}

// A deep copy with its own lifetime; use X509_up_ref when sharing is enough.
X509 *X509_dup(X509 *certificate)
{
    REQUIRED(X509_dup);
    return func(certificate);
}

// 0 means equal, as with the other comparison functions here.
int X509_cmp(const X509 *a, const X509 *b)
{
    REQUIRED(X509_cmp);
    return func(a, b);
}

// The issuer and subject names are parts of the certificate, not to be freed.
X509_NAME *X509_get_issuer_name(const X509 *certificate)
{
    REQUIRED(X509_get_issuer_name);
    return func(certificate);
}

X509_NAME *X509_get_subject_name(const X509 *certificate)
{
    REQUIRED(X509_get_subject_name);
    return func(certificate);
}

// Returns a newly decoded structure to be freed by the function for its type. On null, `critical`
// tells why: -1 for an absent extension, -2 for one occurring more than once.
void *X509_get_ext_d2i(const X509 *certificate, int nid, int *critical, int *index)
{
    REQUIRED(X509_get_ext_d2i);
    return func(certificate, nid, critical, index);
}

// Gives a reference of the caller's own, to be released with EVP_PKEY_free.
EVP_PKEY *X509_get_pubkey(X509 *certificate)
{
    REQUIRED(X509_get_pubkey);
    return func(certificate);
}

int X509_check_private_key(const X509 *certificate, const EVP_PKEY *key)
{
    REQUIRED(X509_check_private_key);
    return func(certificate, key);
}

const char *X509_verify_cert_error_string(long code)
{
    REQUIRED(X509_verify_cert_error_string);
    return func(code);
}

int X509_NAME_print_ex(BIO *bio, const X509_NAME *name, int indent, unsigned long flags)
{
    REQUIRED(X509_NAME_print_ex);
    return func(bio, name, indent, flags);
}

int X509_NAME_cmp(const X509_NAME *a, const X509_NAME *b)
{
    REQUIRED(X509_NAME_cmp);
    return func(a, b);
}

// Searches after position `last`, so begin with -1 and pass each result back to find repeated
// entries. A negative result ends the search.
int X509_NAME_get_index_by_NID(X509_NAME *name, int nid, int last)
{
    REQUIRED(X509_NAME_get_index_by_NID);
    return func(name, nid, last);
}

// The entry, and the string taken from it below, stay part of the name.
X509_NAME_ENTRY *X509_NAME_get_entry(const X509_NAME *name, int position)
{
    REQUIRED(X509_NAME_get_entry);
    return func(name, position);
}

ASN1_STRING *X509_NAME_ENTRY_get_data(const X509_NAME_ENTRY *entry)
{
    REQUIRED(X509_NAME_ENTRY_get_data);
    return func(entry);
}

void GENERAL_NAME_free(GENERAL_NAME *name)
{
    REQUIRED(GENERAL_NAME_free);
    func(name);
}

int ASN1_TIME_print(BIO *bio, const ASN1_TIME *time)
{
    REQUIRED(ASN1_TIME_print);
    return func(bio, time);
}

void ASN1_BIT_STRING_free(ASN1_BIT_STRING *string)
{
    REQUIRED(ASN1_BIT_STRING_free);
    func(string);
}

int ASN1_STRING_length(const ASN1_STRING *string)
{
    REQUIRED(ASN1_STRING_length);
    return func(string);
}

int ASN1_STRING_cmp(const ASN1_STRING *a, const ASN1_STRING *b)
{
    REQUIRED(ASN1_STRING_cmp);
    return func(a, b);
}

// Allocates the text in `*out`, to be released with CRYPTO_free, and returns its length, negative
// on failure. The text may contain zero bytes, so go by the length.
int ASN1_STRING_to_UTF8(unsigned char **out, const ASN1_STRING *string)
{
    REQUIRED(ASN1_STRING_to_UTF8);
    return func(out, string);
}

int ASN1_STRING_type(const ASN1_STRING *string)
{
    REQUIRED(ASN1_STRING_type);
    return func(string);
}

// Points into the string and need not end in a zero byte; pair it with ASN1_STRING_length.
const unsigned char *ASN1_STRING_get0_data(const ASN1_STRING *string)
{
    SERIES(ASN1_STRING_get0_data, "ASN1_STRING_data", "ASN1_STRING_get0_data");
    return func(string);
}

BUF_MEM *BUF_MEM_new()
{
    REQUIRED(BUF_MEM_new);
    return func();
}

void BUF_MEM_free(BUF_MEM *buffer)
{
    REQUIRED(BUF_MEM_free);
    func(buffer);
}

BIGNUM *BN_new()
{
    REQUIRED(BN_new);
    return func();
}

// Wipes the digits before releasing them, which suits private key numbers.
void BN_clear_free(BIGNUM *number)
{
    REQUIRED(BN_clear_free);
    func(number);
}

int BN_set_word(BIGNUM *number, unsigned long word)
{
    REQUIRED(BN_set_word);
    return func(number, word);
}

// The decimal text is allocated by OpenSSL and goes back through CRYPTO_free.
char *BN_bn2dec(const BIGNUM *number)
{
    REQUIRED(BN_bn2dec);
    return func(number);
}

// Writes big-endian without leading zeros: a 32-byte coordinate of value 1 comes out as one byte,
// so fixed-width fields must be padded by the caller.
int BN_bn2bin(const BIGNUM *number, unsigned char *out)
{
    REQUIRED(BN_bn2bin);
    return func(number, out);
}

// With a null `number` a new one is allocated for the caller; otherwise the given one is
// overwritten and returned.
BIGNUM *BN_bin2bn(const unsigned char *data, int length, BIGNUM *number)
{
    REQUIRED(BN_bin2bn);
    return func(data, length, number);
}

// The bytes needed by BN_bn2bin follow as (bits + 7) / 8: 9 bits take 2 bytes.
int BN_num_bits(const BIGNUM *number)
{
    REQUIRED(BN_num_bits);
    return func(number);
}

BIGNUM *BN_dup(const BIGNUM *number)
{
    REQUIRED(BN_dup);
    return func(number);
}

// 0 (NID_undef) stands for an object the library does not know.
int OBJ_obj2nid(const ASN1_OBJECT *object)
{
    REQUIRED(OBJ_obj2nid);
    return func(object);
}

// Takes the long name, such as "commonName"; the function below takes the short one, "CN". Both
// give the same NID, and 0 for an unknown name.
int OBJ_ln2nid(const char *name)
{
    REQUIRED(OBJ_ln2nid);
    return func(name);
}

int OBJ_sn2nid(const char *name)
{
    REQUIRED(OBJ_sn2nid);
    return func(name);
}

ASN1_OBJECT *OBJ_nid2obj(int nid)
{
    REQUIRED(OBJ_nid2obj);
    return func(nid);
}

const char *OBJ_nid2ln(int nid)
{
    REQUIRED(OBJ_nid2ln);
    return func(nid);
}

const char *OBJ_nid2sn(int nid)
{
    REQUIRED(OBJ_nid2sn);
    return func(nid);
}

// -1 for a null stack, so a loop from 0 simply does not run.
int stack_num(const OPENSSL_STACK *stack)
{
    STACK(stack_num, "num");
    return func(stack);
}

// Null for an index out of range. The stack stores bare pointers, and the caller has to know their
// type.
void *stack_value(const OPENSSL_STACK *stack, int index)
{
    STACK(stack_value, "value");
    return func(stack, index);
}

void *stack_set(OPENSSL_STACK *stack, int index, void *data)
{
    STACK(stack_set, "set");
    return func(stack, index, data);
}

OPENSSL_STACK *stack_new(StackCompare compare)
{
    STACK(stack_new, "new");
    return func(compare);
}

OPENSSL_STACK *stack_new_null()
{
    STACK(stack_new_null, "new_null");
    return func();
}

// Frees the stack but not what its elements point to.
void stack_free(OPENSSL_STACK *stack)
{
    STACK(stack_free, "free");
    func(stack);
}

// Calls `release` on the stored pointers, then frees the stack; for stacks that own their
// elements.
void stack_pop_free(OPENSSL_STACK *stack, void (*release)(void *))
{
    STACK(stack_pop_free, "pop_free");
    func(stack, release);
}

// A position outside the stack appends instead. The result is the new element count, 0 on failure.
int stack_insert(OPENSSL_STACK *stack, void *data, int where)
{
    STACK(stack_insert, "insert");
    return func(stack, data, where);
}

// Returns the removed pointer, which the caller must now free if the stack owned it.
void *stack_delete(OPENSSL_STACK *stack, int index)
{
    STACK(stack_delete, "delete");
    return func(stack, index);
}

void *stack_delete_ptr(OPENSSL_STACK *stack, void *data)
{
    STACK(stack_delete_ptr, "delete_ptr");
    return func(stack, data);
}

// Gives an index, or -1 when nothing matches. Without a comparison function the pointers
// themselves are compared.
int stack_find(OPENSSL_STACK *stack, void *data)
{
    STACK(stack_find, "find");
    return func(stack, data);
}

int stack_find_ex(OPENSSL_STACK *stack, void *data)
{
    STACK(stack_find_ex, "find_ex");
    return func(stack, data);
}

int stack_push(OPENSSL_STACK *stack, void *data)
{
    STACK(stack_push, "push");
    return func(stack, data);
}

int stack_unshift(OPENSSL_STACK *stack, void *data)
{
    STACK(stack_unshift, "unshift");
    return func(stack, data);
}

void *stack_shift(OPENSSL_STACK *stack)
{
    STACK(stack_shift, "shift");
    return func(stack);
}

void *stack_pop(OPENSSL_STACK *stack)
{
    STACK(stack_pop, "pop");
    return func(stack);
}

// Empties the stack without releasing the elements.
void stack_zero(OPENSSL_STACK *stack)
{
    STACK(stack_zero, "zero");
    func(stack);
}

// Returns the previous function; a different one makes the stack count as unsorted.
StackCompare stack_set_cmp_func(OPENSSL_STACK *stack, StackCompare compare)
{
    STACK(stack_set_cmp_func, "set_cmp_func");
    return func(stack, compare);
}

// A shallow copy: both stacks hold the same element pointers, so only one of them may release the
// elements.
OPENSSL_STACK *stack_dup(const OPENSSL_STACK *stack)
{
    STACK(stack_dup, "dup");
    return func(stack);
}

// Has no effect without a comparison function.
void stack_sort(OPENSSL_STACK *stack)
{
    STACK(stack_sort, "sort");
    func(stack);
}

int stack_is_sorted(const OPENSSL_STACK *stack)
{
    STACK(stack_is_sorted, "is_sorted");
    return func(stack);
}

} // namespace Norvander::OpenSSL
