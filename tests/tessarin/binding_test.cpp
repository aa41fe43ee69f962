// The binding against the stand-in libraries of tests/openssl. Each suite runs
// in a process of its own whose library path starts with one stand-in
// directory; see CMakeLists.txt.
#include "tessarin/data.h"
#include "tessarin/encodingmodifiers.h"
#include "tessarin/escaper.h"
#include "tessarin/modifiers.h"
#include "tessarin/openssl.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using Tessarin::Internal::Escaper;
using Tessarin::Internal::OpenSSL;

namespace
{

/// Fails unless the process was started with the stand-in directory first on its library path.
void expectLibraryPath(const char *directory)
{
    const char *path = getenv("LD_LIBRARY_PATH");
    const std::string wanted = std::string(STUBS_DIR "/") + directory;
    ASSERT_TRUE(path != nullptr && std::string(path).rfind(wanted, 0) == 0)
        << "run through ctest, or with LD_LIBRARY_PATH=" << wanted;
}

std::vector<bool> bound(const OpenSSL &ssl)
{
    return {ssl.md5.valid(),          ssl.sha1.valid(),         ssl.sha256.valid(),     ssl.sha512.valid(),
            ssl.bioNew.valid(),       ssl.bioNewMemBuf.valid(), ssl.bioFBase64.valid(), ssl.bioSMem.valid(),
            ssl.bioSetFlags.valid(),  ssl.bioPush.valid(),      ssl.bioWrite.valid(),   ssl.bioRead.valid(),
            ssl.bioTestFlags.valid(), ssl.bioFreeAll.valid(),   ssl.bioCtrl.valid()};
}

} // namespace

TEST(BindingCandidates, Order)
{
    const auto &names = OpenSSL::candidates();
    ASSERT_EQ(names.size(), 75u);
    const std::vector<std::string> head(names.begin(), names.begin() + 6);
    EXPECT_EQ(head, (std::vector<std::string>{"libssl.so", "libssl.so.3", "libssl.so.1", "libssl.so.1.1",
                                              "libssl.so.1.1.1s", "libssl.so.1.1.1r"}));
    const auto at = [&](const char *name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    EXPECT_EQ(at("libssl.so.1.1.1a") + 1, at("libssl.so.1.1.1"));
    EXPECT_EQ(at("libssl.so.1.1.1") + 1, at("libssl.so.1.1.0j"));
    EXPECT_EQ(at("libssl.so.1.1.0") + 1, at("libssl.so.1.0"));
    EXPECT_EQ(at("libssl.so.1.0") + 1, at("libssl.so.1.0.2r"));
    EXPECT_EQ(at("libssl.so.1.0.2") + 1, at("libssl.so.1.0.1v"));
    EXPECT_EQ(at("libssl.so.1.0.1e") + 1, at("libssl.so.1.0.1"));
    EXPECT_EQ(names.back(), "libssl.so.1.0.0");
}

TEST(BindingCandidates, NoneGiven)
{
    // Nothing to try opens nothing, not the running program.
    const OpenSSL ssl(std::vector<std::string>{});
    EXPECT_FALSE(ssl.available());
    EXPECT_FALSE(ssl.md5.valid());
}

TEST(BindingNone, NothingOpens)
{
    ASSERT_NO_FATAL_FAILURE(expectLibraryPath("none"));
    const OpenSSL &ssl = OpenSSL::instance();
    EXPECT_FALSE(ssl.available());
    EXPECT_EQ(bound(ssl), std::vector<bool>(15, false));
    // The loader's report of the last try.
    EXPECT_NE(ssl.error().find("libssl.so.1.0.0"), std::string::npos) << ssl.error();
    EXPECT_STREQ(ssl.name(), "libssl.so.1.0.0");
    EXPECT_EQ(Escaper::get("base64"), Escaper::get("null"));
    std::string text("left alone");
    EXPECT_EQ(Escaper::get("base64")->encode(text), "left alone");
    unsigned char digest[16];
    EXPECT_THROW(ssl.md5(reinterpret_cast<const unsigned char *>("x"), 1, digest), std::bad_function_call);
}

TEST(BindingNone, ModifiersWithoutOpenSsl)
{
    ASSERT_NO_FATAL_FAILURE(expectLibraryPath("none"));
    EXPECT_EQ(Tessarin::Internal::BuiltinModifiers::builtin().size(), 32u);
    const Tessarin::Data data;
    for (const char *name : {"md5", "sha1", "sha256", "sha512", "base64_encode", "base64_decode"})
        EXPECT_EQ(data.modifier(name, strlen(name)), nullptr) << name;
    for (const char *name : {"upper", "number_format", "date_format", "jsonencode", "urldecode", "range"})
        EXPECT_NE(data.modifier(name, strlen(name)), nullptr) << name;
    // A digest object reached some other way leaves its input.
    EXPECT_THROW(Tessarin::Internal::Md5Modifier().modify(Tessarin::VariantValue("x"), {}),
                 Tessarin::Modifier::NoModification);
}

TEST(BindingModern, OpensTheStandIn)
{
    ASSERT_NO_FATAL_FAILURE(expectLibraryPath("modern"));
    const OpenSSL &ssl = OpenSSL::instance();
    ASSERT_TRUE(ssl.available());
    // The broken libssl.so and libssl.so.3 are passed over; the stand-in is the fourth name and the last tried.
    EXPECT_STREQ(ssl.name(), "libssl.so.1.1");
    EXPECT_TRUE(ssl.error().empty());
    EXPECT_TRUE(ssl.bioNew.valid());
    EXPECT_FALSE(ssl.md5.valid());
    unsigned char digest[16];
    EXPECT_THROW(ssl.md5(reinterpret_cast<const unsigned char *>("x"), 1, digest), std::bad_function_call);
    // The escaper exists but cannot work: the missing entry point is not hidden.
    ASSERT_NE(Escaper::get("base64"), Escaper::get("null"));
    std::string text("abc");
    EXPECT_THROW(Escaper::get("base64")->encode(text), std::bad_function_call);
    // So the digest modifiers are registered, and the missing one says so when used.
    EXPECT_EQ(Tessarin::Internal::BuiltinModifiers::builtin().size(), 38u);
    const Tessarin::Modifier *md5 = Tessarin::Data().modifier("md5", 3);
    ASSERT_NE(md5, nullptr);
    EXPECT_THROW(md5->modify(Tessarin::VariantValue("x"), {}), std::bad_function_call);
}

TEST(BindingVersioned, OpensOpenSsl3)
{
    // Only libssl.so is broken here, as on a host without the development package.
    ASSERT_NO_FATAL_FAILURE(expectLibraryPath("second"));
    const OpenSSL &ssl = OpenSSL::instance();
    ASSERT_TRUE(ssl.available()) << ssl.error();
    EXPECT_STREQ(ssl.name(), "libssl.so.3");
    EXPECT_EQ(bound(ssl), std::vector<bool>(15, true));
    unsigned char digest[16];
    ssl.md5(reinterpret_cast<const unsigned char *>("abc"), 3, digest);
    EXPECT_EQ(digest[0], 0x90);
    EXPECT_EQ(digest[15], 0x72);
    std::string text("hello");
    EXPECT_EQ(Escaper::get("base64")->encode(text), "aGVsbG8=");
}
