// The OpenSSL layer against libcrypto called directly, in one binary, and RSA
// signing against the openssl tool's own figure, run from the same binary.
#include <openssl/evp.h>
#include <openssl/sha.h>

#include "openssl/base64.h"
#include "openssl/openssl.h"
#include "openssl/publickey.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace OpenSSL = Norvander::OpenSSL;

namespace
{

constexpr int64_t calls = 1000000;

std::string payload(size_t size)
{
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>(i * 131 + 17);
    return data;
}

void Sha256Wrapper(benchmark::State &state)
{
    const std::string data = payload(64);
    unsigned char digest[32];
    for (auto _ : state)
    {
        OpenSSL::SHA256(reinterpret_cast<const unsigned char *>(data.data()), data.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
}
BENCHMARK(Sha256Wrapper)->Iterations(calls);

void Sha256Direct(benchmark::State &state)
{
    const std::string data = payload(64);
    unsigned char digest[32];
    for (auto _ : state)
    {
        ::SHA256(reinterpret_cast<const unsigned char *>(data.data()), data.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
}
BENCHMARK(Sha256Direct)->Iterations(calls);

constexpr size_t block = size_t{64} * 1024;

void Base64Encode(benchmark::State &state)
{
    const std::string data = payload(block);
    for (auto _ : state)
        benchmark::DoNotOptimize(OpenSSL::Base64::encode(data, false));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block));
}
BENCHMARK(Base64Encode);

void EncodeBlockDirect(benchmark::State &state)
{
    const std::string data = payload(block);
    std::vector<unsigned char> out(block / 3 * 4 + 8);
    for (auto _ : state)
    {
        ::EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char *>(data.data()),
                          static_cast<int>(data.size()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block));
}
BENCHMARK(EncodeBlockDirect);

void Base64Decode(benchmark::State &state)
{
    const std::string text = OpenSSL::Base64::encode(payload(block), false);
    for (auto _ : state)
        benchmark::DoNotOptimize(OpenSSL::Base64::decode(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block));
}
BENCHMARK(Base64Decode);

void DecodeBlockDirect(benchmark::State &state)
{
    const std::string text = OpenSSL::Base64::encode(payload(block), false);
    std::vector<unsigned char> out(text.size());
    for (auto _ : state)
    {
        ::EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char *>(text.data()),
                          static_cast<int>(text.size()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block));
}
BENCHMARK(DecodeBlockDirect);

void Rsa2048Sign(benchmark::State &state)
{
    static const OpenSSL::PrivateKey key(2048);
    const std::string data = payload(1024);
    for (auto _ : state)
        benchmark::DoNotOptimize(OpenSSL::Signature(key, data.data(), data.size(), "sha256"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Rsa2048Sign)->Unit(benchmark::kMicrosecond);

// The tool's figure for the same key size, printed beside ours.
void opensslSpeed()
{
    FILE *pipe = popen("openssl speed -seconds 2 rsa2048 2>/dev/null", "r");
    if (pipe == nullptr) return;
    char line[512];
    while (std::fgets(line, sizeof(line), pipe) != nullptr)
    {
        const std::string text(line);
        if (text.find("sign/s") != std::string::npos || text.rfind("rsa ", 0) == 0 ||
            text.find("rsa2048") != std::string::npos)
            std::printf("openssl speed: %s", line);
    }
    pclose(pipe);
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    opensslSpeed();
    return 0;
}
