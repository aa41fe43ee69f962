// Signs and verifies per second, RSA-2048, one thread, on 2 KB and 100 KB messages; beside dkimpy (same
// messages, same key, run as a child) and the ceiling of `openssl speed rsa2048`. Body canonicalisation with
// SHA-256 in bytes per second on 2 KB, 100 KB and 10 MB bodies, beside SHA-256 alone over the same raw bytes.
#include "foundation/filter/string.h"
#include "mime/algorithm.h"
#include "mime/canonicalizedbody.h"
#include "mime/capabilities.h"
#include "mime/dkimheader.h"
#include "mime/dkimsignatures.h"
#include "mime/object.h"
#include "mime/signaturestatus.h"
#include "openssl/openssl.h"
#include "openssl/publickey.h"
#include "speed.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>

using namespace Norvander;

namespace
{
const OpenSSL::PrivateKey &rsa()
{
    // kept to the end of the process: the OpenSSL bindings go before function statics are destroyed
    static const auto *key = new OpenSSL::PrivateKey(2048);
    return *key;
}

std::string publicBody()
{
    std::string pem = OpenSSL::PublicKey(rsa()).pem(), p;
    std::istringstream lines(pem);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("-----", 0) != 0) p += line;
    return p;
}

std::string message(size_t size)
{
    std::string text = "From: Alice <alice@example.org>\r\nTo: Bob <bob@example.net>\r\nSubject: Report\r\n"
                       "Date: Fri, 11 Jul 2003 21:00:37 -0700\r\nMessage-ID: <1@example.org>\r\n"
                       "MIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\n";
    while (text.size() < size)
        text += "The quick brown fox jumps over the lazy dog,  again and again.\r\n";
    return text;
}

const Mime::DkimKey &key()
{
    static const auto *made =
        new Mime::DkimKey(Dns::Hostname("example.org"), "sel", rsa().pem().c_str(), nullptr, false);
    return *made;
}

std::string signedMessage(const std::string &text)
{
    Mime::Object object(text.data(), text.size());
    Mime::sign(object, Mime::Capabilities::standard(), key(), 0, false, Mime::Canonicalization("relaxed/relaxed"));
    std::string out;
    Filter::String sink(&out);
    object.encode(Mime::Capabilities::standard(), &sink, false);
    return out;
}

void Sign(benchmark::State &state)
{
    std::string text = message(static_cast<size_t>(state.range(0)));
    key();
    for (auto _ : state)
    {
        Mime::Object object(text.data(), text.size());
        bool ok = Mime::sign(object, Mime::Capabilities::standard(), key(), 0, false,
                             Mime::Canonicalization("relaxed/relaxed"));
        benchmark::DoNotOptimize(ok);
    }
    state.counters["signs/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void Verify(benchmark::State &state)
{
    std::string text = signedMessage(message(static_cast<size_t>(state.range(0))));
    OpenSSL::PublicKey publickey(rsa());
    for (auto _ : state)
    {
        Mime::Object object(text.data(), text.size());
        Mime::DkimSignatures all(object);
        if (!all.signatures.front()->valid(object, publickey, false)) state.SkipWithError("did not verify");
    }
    state.counters["verifies/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

/// Canonical body and its SHA-256 digest, simple (second argument 1) or relaxed, as a verifier makes them.
void BodyHash(benchmark::State &state)
{
    std::string text = message(static_cast<size_t>(state.range(0)));
    Mime::Object object(text.data(), text.size());
    Mime::Capabilities received(true);
    Mime::Algorithm sha256("rsa-sha256");
    for (auto _ : state)
    {
        Mime::BodyHash hash(Mime::CanonicalizedBody(received, object.body, state.range(1) != 0), sha256, 0);
        benchmark::DoNotOptimize(hash.text().data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * object.body.size));
}

/// The ceiling: SHA-256 through the EVP calls over the raw body bytes, with nothing canonicalised.
void Sha256(benchmark::State &state)
{
    std::string text = message(static_cast<size_t>(state.range(0)));
    Mime::Object object(text.data(), text.size());
    EVP_MD_CTX *context = OpenSSL::EVP_MD_CTX_new();
    for (auto _ : state)
    {
        unsigned char digest[32];
        unsigned int length = 0;
        OpenSSL::EVP_DigestInit_ex(context, OpenSSL::EVP_sha256(), nullptr);
        OpenSSL::EVP_DigestUpdate(context, object.body.data, object.body.size);
        OpenSSL::EVP_DigestFinal_ex(context, digest, &length);
        benchmark::DoNotOptimize(digest);
    }
    OpenSSL::EVP_MD_CTX_free(context);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * object.body.size));
}

/// The RSA-2048 signature alone through the same OpenSSL layer, over a header-sized input.
void RsaSign(benchmark::State &state)
{
    std::string data(600, 'h');
    key();
    for (auto _ : state)
    {
        OpenSSL::Signature signature(key(), data.data(), data.size(), "sha256");
        benchmark::DoNotOptimize(signature.bytes().data());
    }
    state.counters["signs/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

/// A message signature and a bare RSA signature taken in turns, so that both meet the same load on a shared machine:
/// "rate" is the message signs per second as a part of the bare signs per second.
void SignShare(benchmark::State &state)
{
    std::string text = message(static_cast<size_t>(state.range(0)));
    std::string data(600, 'h');
    key();
    std::chrono::duration<double> bare{}, whole{};
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        OpenSSL::Signature signature(key(), data.data(), data.size(), "sha256");
        auto middle = std::chrono::steady_clock::now();
        Mime::Object object(text.data(), text.size());
        bool ok = Mime::sign(object, Mime::Capabilities::standard(), key(), 0, false,
                             Mime::Canonicalization("relaxed/relaxed"));
        auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ok);
        bare += middle - start;
        whole += end - middle;
    }
    double n = static_cast<double>(state.iterations());
    state.counters["bare signs/s"] = n / bare.count();
    state.counters["signs/s"] = n / whole.count();
    state.counters["rate"] = bare.count() / whole.count();
}

using DkimBench::run;

/// dkimpy signs and verifies the same message with the same key for about a second each; reports the rates.
void Dkimpy(benchmark::State &state)
{
    std::string text = message(static_cast<size_t>(state.range(0)));
    std::string dir = "/tmp/kestrom-dkim-bench-" + std::to_string(getpid());
    run("mkdir -p " + dir);
    std::ofstream(dir + "/msg.eml", std::ios::binary) << text;
    std::ofstream(dir + "/key.pem") << rsa().pem();
    std::ofstream(dir + "/bench.py")
        << "import sys, time, dkim\n"
           "msg = open(sys.argv[1] + '/msg.eml', 'rb').read()\n"
           "key = open(sys.argv[1] + '/key.pem', 'rb').read()\n"
           "record = b'v=DKIM1; k=rsa; p=" +
               publicBody() +
               "'\n"
               "def rate(f):\n"
               "    n, start = 0, time.perf_counter()\n"
               "    while time.perf_counter() - start < 1.0:\n"
               "        f(); n += 1\n"
               "    return n / (time.perf_counter() - start)\n"
               "sign = lambda: dkim.sign(msg, b'sel', b'example.org', key, canonicalize=(b'relaxed', b'relaxed'))\n"
               "signed = sign() + msg\n"
               "verify = lambda: dkim.verify(signed, dnsfunc=lambda name, timeout=5: record) or sys.exit(1)\n"
               "print(rate(sign), rate(verify))\n";
    double signs = 0, verifies = 0;
    for (auto _ : state)
    {
        std::istringstream(run("/usr/bin/python3 " + dir + "/bench.py " + dir)) >> signs >> verifies;
    }
    run("rm -rf " + dir);
    if (signs == 0) state.SkipWithError("dkimpy did not run");
    state.counters["signs/s"] = signs;
    state.counters["verifies/s"] = verifies;
}

/// The RSA-2048 private and public operations alone, as `openssl speed` measures them on this machine.
void OpensslSpeed(benchmark::State &state)
{
    double signs = 0, verifies = 0;
    for (auto _ : state)
        std::tie(signs, verifies) = DkimBench::opensslRsa2048(2);
    if (signs == 0) state.SkipWithError("openssl speed did not run");
    state.counters["signs/s"] = signs;
    state.counters["verifies/s"] = verifies;
}
} // namespace

BENCHMARK(BodyHash)->ArgsProduct({{2048, 102400, 10485760}, {1, 0}})->ArgNames({"size", "simple"});
BENCHMARK(Sha256)->Arg(2048)->Arg(102400)->Arg(10485760)->ArgName("size");
BENCHMARK(SignShare)->Arg(2048)->Arg(102400)->Unit(benchmark::kMicrosecond);
BENCHMARK(RsaSign)->Unit(benchmark::kMicrosecond);
BENCHMARK(Sign)->Arg(2048)->Arg(102400)->Unit(benchmark::kMicrosecond);
BENCHMARK(Verify)->Arg(2048)->Arg(102400)->Unit(benchmark::kMicrosecond);
BENCHMARK(Dkimpy)->Arg(2048)->Arg(102400)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OpensslSpeed)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
