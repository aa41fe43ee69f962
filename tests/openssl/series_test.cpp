// The series bridges against stand-in libraries (stub.c). Each suite runs in a
// process of its own whose library path holds one stand-in; see CMakeLists.txt.
#include "openssl/base64.h"
#include "openssl/exception.h"
#include "openssl/openssl.h"
#include "openssl/publickey.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace OpenSSL = Norvander::OpenSSL;
using ::testing::AllOf;
using ::testing::ExitedWithCode;
using ::testing::HasSubstr;
using ::testing::Not;

namespace
{

template <typename F> F stub(const char *name)
{
    void *symbol = dlsym(OpenSSL::handle(), name);
    if (symbol == nullptr) throw std::runtime_error(std::string("stand-in lacks ") + name);
    return reinterpret_cast<F>(symbol);
}

std::string journal()
{
    return stub<const char *(*)()>("stub_log")();
}
void clear()
{
    stub<void (*)()>("stub_clear")();
}

/// The file name of the opened library; empty for the running program.
std::string opened()
{
    link_map *map = nullptr;
    if (dlinfo(OpenSSL::handle(), RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return "?";
    return std::filesystem::path(map->l_name).filename().string();
}

struct Bridge
{
    const char *what;
    std::function<void()> call;
    const char *bound; // the entry points the call reached, as the stand-in logs them
};

void expectBridges(const std::vector<Bridge> &bridges)
{
    for (const auto &bridge : bridges)
    {
        clear();
        bridge.call();
        EXPECT_EQ(journal(), bridge.bound) << bridge.what;
    }
}

// A 1.0 certificate as far as the layer reads it: cert_info (version, ..., validity), then the counter.
struct LegacyCertificate
{
    long version = 2;
    void *times[2] = {&version, &counter};
    void *information[6] = {&version, nullptr, nullptr, nullptr, times, nullptr};
    unsigned char certificate[64] = {};
    int counter = 0;

    LegacyCertificate()
    {
        void *first = information;
        std::memcpy(certificate, &first, sizeof(first));
    }
    X509 *x509() { return reinterpret_cast<X509 *>(certificate); }
    int &references() { return *reinterpret_cast<int *>(certificate + 28); }
};

const char *legacyTeardown = "CRYPTO_set_locking_callback\\(null\\)\n"
                             "CONF_modules_free\nENGINE_cleanup\nCONF_modules_unload\\(1\\)\n"
                             "EVP_cleanup\nCRYPTO_cleanup_all_ex_data\nERR_free_strings\n";

} // namespace

TEST(Legacy, OpensTheLetteredNameAndInitialisesOnce)
{
    ASSERT_TRUE(OpenSSL::valid());
    EXPECT_EQ(opened(), "libssl.so.1.0.2k") << "the broken names before it are passed over";
    EXPECT_EQ(journal(), "OpenSSL_add_all_digests SSL_library_init SSL_load_error_strings "
                         "CRYPTO_get_locking_callback CRYPTO_num_locks CRYPTO_set_locking_callback ");
    clear();
    OpenSSL::valid();
    EXPECT_EQ(journal(), "");
    EXPECT_FALSE(OpenSSL::supportsDane());
}

TEST(Legacy, SeriesNames)
{
    void *pointer = nullptr;
    expectBridges({
        {"TLS_client_method", [] { OpenSSL::TLS_client_method(); }, "SSLv23_client_method "},
        {"TLS_server_method", [] { OpenSSL::TLS_server_method(); }, "SSLv23_server_method "},
        {"EVP_MD_CTX_new", [] { OpenSSL::EVP_MD_CTX_new(); }, "EVP_MD_CTX_create "},
        {"EVP_MD_CTX_free", [] { OpenSSL::EVP_MD_CTX_free(nullptr); }, "EVP_MD_CTX_destroy "},
        {"stack_num", [] { EXPECT_EQ(OpenSSL::stack_num(nullptr), 7); }, "sk_num "},
        {"stack_push", [] { OpenSSL::stack_push(nullptr, nullptr); }, "sk_push "},
        {"SSL_CTX_set_options is SSL_CTX_ctrl", [] { EXPECT_EQ(OpenSSL::SSL_CTX_set_options(nullptr, 4), 4); },
         "SSL_CTX_ctrl(32) "},
        {"CRYPTO_free takes the pointer alone", [&] { OpenSSL::CRYPTO_free(pointer = std::malloc(8)); },
         "CRYPTO_free(pointer) "},
        {"OpenSSL_version falls back to the old name", [] { EXPECT_STREQ(OpenSSL::OpenSSL_version(0), "stub 1.0.2"); },
         "SSLeay_version "},
        {"EVP_MD_size keeps its 1.x name", [] { EXPECT_EQ(OpenSSL::EVP_MD_size(nullptr), 20); }, "EVP_MD_size "},
    });
}

TEST(Legacy, StructureReads)
{
    LegacyCertificate certificate;
    clear();
    EXPECT_EQ(OpenSSL::X509_version(certificate.x509()), 2);
    EXPECT_EQ(journal(), "ASN1_INTEGER_get ");
    clear();
    EXPECT_EQ(static_cast<void *>(OpenSSL::X509_get_notBefore_(certificate.x509())), &certificate.version);
    EXPECT_EQ(static_cast<void *>(OpenSSL::X509_get_notAfter_(certificate.x509())), &certificate.counter);
    EXPECT_EQ(journal(), "") << "the time macros bind nothing";

    void *context[3] = {nullptr, &certificate, nullptr};
    EXPECT_EQ(static_cast<void *>(OpenSSL::SSL_CTX_get_ciphers(reinterpret_cast<SSL_CTX *>(context))), &certificate);
    EXPECT_EQ(OpenSSL::SSL_CTX_get_ciphers(nullptr), nullptr);
    EXPECT_EQ(OpenSSL::SSL_CTX_set_security_level(nullptr, 2), -1);
    EXPECT_EQ(OpenSSL::SSL_CTX_set_ciphersuites(nullptr, "TLS_AES_128_GCM_SHA256"), 0);
}

TEST(Legacy, ReferenceCountsThroughTheLock)
{
    LegacyCertificate certificate;
    struct
    {
        int before;
        int result;
    } counts[] = {{1, 1}, {0, 0}, {5, 1}};
    for (const auto &count : counts)
    {
        clear();
        certificate.references() = count.before;
        EXPECT_EQ(OpenSSL::X509_up_ref(certificate.x509()), count.result) << count.before;
        EXPECT_EQ(certificate.references(), count.before + 1);
        EXPECT_EQ(journal(), "CRYPTO_add_lock(3) ");

        alignas(8) unsigned char key[32] = {};
        *reinterpret_cast<int *>(key + 8) = count.before;
        clear();
        EXPECT_EQ(OpenSSL::EVP_PKEY_up_ref(reinterpret_cast<EVP_PKEY *>(key)), count.result) << count.before;
        EXPECT_EQ(*reinterpret_cast<int *>(key + 8), count.before + 1);
        EXPECT_EQ(journal(), "CRYPTO_add_lock(10) ");
    }
}

TEST(Legacy, CipherContextsOfTheCallersMemory)
{
    clear();
    EVP_CIPHER_CTX *context = OpenSSL::EVP_CIPHER_CTX_new();
    ASSERT_NE(context, nullptr);
    EXPECT_GE(malloc_usable_size(context), 168u);
    EXPECT_EQ(journal(), "EVP_CIPHER_CTX_init ");
    clear();
    OpenSSL::EVP_CIPHER_CTX_free(context); // the sanitizer reports a block not freed
    OpenSSL::EVP_CIPHER_CTX_free(nullptr);
    EXPECT_EQ(journal(), "EVP_CIPHER_CTX_cleanup ");
}

TEST(Legacy, LockingCallbackTakesMutexesExclusively)
{
    OpenSSL::valid();
    auto lock = stub<void (*)(int, int)>("stub_lock");
    constexpr int locking = 1, unlocking = 2, read = 4, write = 8;
    lock(locking | read, 40);
    std::atomic<bool> taken{false};
    std::thread other(
        [&]
        {
            lock(locking | read, 40);
            taken = true;
            lock(unlocking | read, 40);
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(taken) << "a shared request waits for the holder";
    lock(unlocking | read, 40);
    other.join();
    EXPECT_TRUE(taken);
    lock(locking | write, 0);
    lock(unlocking | write, 0);
    lock(locking, 41); // beyond CRYPTO_num_locks: ignored
}

TEST(Legacy, TeardownAtExitInOrder)
{
    EXPECT_EXIT(
        {
            OpenSSL::valid();
            std::exit(0);
        },
        ExitedWithCode(0), legacyTeardown);
}

TEST(LegacyForeignLock, LeavesAnotherCallbackAlone)
{
    setenv("STUB_FOREIGN_LOCK", "1", 1); // the stand-in then reports a callback of its own
    OpenSSL::valid();
    EXPECT_THAT(journal(), Not(HasSubstr("CRYPTO_set_locking_callback")));
    EXPECT_THAT(journal(), Not(HasSubstr("CRYPTO_num_locks")));
    EXPECT_EXIT(
        {
            OpenSSL::valid();
            std::exit(0);
        },
        ExitedWithCode(0), AllOf(HasSubstr("ERR_free_strings"), Not(HasSubstr("callback(null)"))));
}

TEST(LegacyPartial, MissingTeardownEntryPointIsSkipped)
{
    EXPECT_EXIT(
        {
            OpenSSL::valid();
            std::exit(0);
        },
        ExitedWithCode(0),
        "CRYPTO_set_locking_callback\\(null\\)\nCONF_modules_free\nCONF_modules_unload\\(1\\)\n"
        "EVP_cleanup\nCRYPTO_cleanup_all_ex_data\nERR_free_strings\n");
}

TEST(LegacyGlobal, ReusesTheLoadedLibraryWithoutTeardown)
{
    void *loaded = dlopen(STUB10_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(loaded, nullptr) << dlerror();
    ASSERT_TRUE(OpenSSL::valid());
    EXPECT_EQ(opened(), "") << "the running program's handle";
    EXPECT_THAT(journal(), HasSubstr("SSL_library_init")) << "a 1.0 library is still initialised";
    EXPECT_EXIT(
        {
            OpenSSL::valid();
            std::exit(0);
        },
        ExitedWithCode(0), Not(HasSubstr("CONF_modules_free")));
}

TEST(Modern, OpensTheSeriesNameWithoutInitialising)
{
    ASSERT_TRUE(OpenSSL::valid());
    EXPECT_EQ(opened(), "libssl.so.1.1");
    EXPECT_EQ(journal(), "");
    EXPECT_TRUE(OpenSSL::supportsDane());
    EXPECT_EXIT(
        {
            OpenSSL::valid();
            std::exit(0);
        },
        ExitedWithCode(0), Not(HasSubstr("CONF_modules_free")));
}

TEST(Modern, SeriesNames)
{
    LegacyCertificate certificate;
    expectBridges({
        {"TLS_client_method", [] { OpenSSL::TLS_client_method(); }, "TLS_client_method "},
        {"stack_num", [] { EXPECT_EQ(OpenSSL::stack_num(nullptr), 7); }, "OPENSSL_sk_num "},
        {"X509_get_notAfter_", [&] { OpenSSL::X509_get_notAfter_(certificate.x509()); }, "X509_getm_notAfter "},
        {"SSL_get_peer_certificate keeps its 1.1 name", [] { OpenSSL::SSL_get_peer_certificate(nullptr); },
         "SSL_get_peer_certificate "},
        {"SSL_CTX_set_ciphersuites", [] { EXPECT_EQ(OpenSSL::SSL_CTX_set_ciphersuites(nullptr, "x"), 1); },
         "SSL_CTX_set_ciphersuites "},
        {"SSL_CTX_set_security_level has no result",
         [] { EXPECT_EQ(OpenSSL::SSL_CTX_set_security_level(nullptr, 2), 1); }, "SSL_CTX_set_security_level "},
        {"SSL_CTX_set_options", [] { EXPECT_EQ(OpenSSL::SSL_CTX_set_options(nullptr, 4), 4); }, "SSL_CTX_set_options "},
        {"CRYPTO_free with file and line", [] { OpenSSL::CRYPTO_free(std::malloc(8)); },
         "CRYPTO_free(pointer,file,line) "},
        {"OpenSSL_version", [] { EXPECT_STREQ(OpenSSL::OpenSSL_version(0), "stub 1.1.1"); }, "OpenSSL_version "},
        {"EVP_MD_size", [] { EXPECT_EQ(OpenSSL::EVP_MD_size(nullptr), 20); }, "EVP_MD_size "},
        {"EVP_MD_CTX_new", [] { OpenSSL::EVP_MD_CTX_new(); }, "EVP_MD_CTX_new "},
        {"EVP_CIPHER_CTX_new", [] { OpenSSL::EVP_CIPHER_CTX_new(); }, "EVP_CIPHER_CTX_new "},
        {"EVP_PKEY_up_ref", [] { EXPECT_EQ(OpenSSL::EVP_PKEY_up_ref(nullptr), 1); }, "EVP_PKEY_up_ref "},
    });
}

TEST(Versioned, OpensTheSecondCandidateWithoutInitialising)
{
    ASSERT_TRUE(OpenSSL::valid());
    EXPECT_EQ(opened(), "libssl.so.3");
    EXPECT_EQ(dlsym(OpenSSL::handle(), "stub_log"), nullptr) << "the real library";
    unsigned char digest[32];
    OpenSSL::SHA256(reinterpret_cast<const unsigned char *>("abc"), 3, digest);
    EXPECT_EQ(digest[0], 0xba);
    EXPECT_EQ(std::string(OpenSSL::OpenSSL_version(0)).rfind("OpenSSL 3", 0), 0u);
    // OpenSSL 3 exports no SSLv23_client_method: the 1.1 name was chosen.
    EXPECT_NE(OpenSSL::TLS_client_method(), nullptr);
}

namespace
{

std::string failure(const std::function<void()> &call)
{
    try
    {
        call();
    }
    catch (const std::runtime_error &error)
    {
        return error.what();
    }
    return "nothing thrown";
}

} // namespace

TEST(NoLibrary, RequiredWrappersThrowEveryTime)
{
    EXPECT_FALSE(OpenSSL::valid());
    EXPECT_EQ(OpenSSL::handle(), nullptr);
    EXPECT_FALSE(OpenSSL::supportsDane());
    unsigned char digest[32];
    const auto sha256 = [&] { OpenSSL::SHA256(digest, 0, digest); };
    // The first text carries the loader's pending report, the later ones have none left.
    EXPECT_THAT(failure(sha256), ::testing::StartsWith("Method SHA256 not found "));
    EXPECT_EQ(failure(sha256), "Method SHA256 not found ");
    EXPECT_EQ(failure(sha256), "Method SHA256 not found ");

    struct
    {
        const char *what;
        std::function<void()> call;
        const char *text;
    } cases[] = {
        {"renamed in 3", [] { OpenSSL::EVP_MD_size(nullptr); }, "Method EVP_MD_get_size not found "},
        {"renamed in 3", [] { OpenSSL::SSL_get_peer_certificate(nullptr); },
         "Method SSL_get1_peer_certificate not found "},
        {"series name", [] { OpenSSL::TLS_client_method(); }, "Method TLS_client_method not found "},
        {"series name", [] { OpenSSL::stack_num(nullptr); }, "Method OPENSSL_sk_num not found "},
        {"fallback", [] { OpenSSL::EVP_CIPHER_CTX_new(); }, "Method EVP_CIPHER_CTX_init not found "},
        {"fallback", [] { OpenSSL::EVP_CIPHER_CTX_free(nullptr); }, "Method EVP_CIPHER_CTX_cleanup not found "},
        {"fallback", [] { OpenSSL::EVP_PKEY_up_ref(nullptr); }, "Method CRYPTO_add_lock not found "},
        {"old name last", [] { OpenSSL::OpenSSL_version(0); }, "Method SSLeay_version not found "},
        {"typed classes", [] { OpenSSL::Base64::encode("x", 1); }, "Method BIO_f_base64 not found "},
        {"typed classes", [] { OpenSSL::PrivateKey key(2048); }, "Method RSA_new not found "},
    };
    for (const auto &item : cases)
    {
        EXPECT_EQ(failure(item.call), item.text) << item.what;
        EXPECT_EQ(failure(item.call), item.text) << item.what << ", again";
    }
    EXPECT_EQ(OpenSSL::SSL_CTX_set_security_level(nullptr, 2), -1);
    EXPECT_EQ(OpenSSL::SSL_CTX_set_ciphersuites(nullptr, "x"), 0);
    EXPECT_STREQ(OpenSSL::Exception(0ul).what(), "Unknown error code");
    EXPECT_EXIT(
        {
            EXPECT_THROW(sha256(), std::runtime_error);
            std::exit(0);
        },
        ExitedWithCode(0), "");
}
