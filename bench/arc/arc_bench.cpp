// One hop of a forwarded message per iteration: validate its three-set chain and seal a fourth set, RSA-2048, one
// thread, keys already at hand. dkimpy does the same hop on the same message with the same key (run as a child
// through tests/mime/arcpeer.py, key lookups answered in-process).
#include "foundation/filter/child.h"
#include "foundation/filter/string.h"
#include "mime/arcpublickeys.h"
#include "mime/arcsignatures.h"
#include "mime/arcsigndata.h"
#include "mime/arcstatus.h"
#include "mime/authenticationresults.h"
#include "mime/capabilities.h"
#include "mime/dkimkey.h"
#include "mime/keyrecords.h"
#include "mime/object.h"
#include "openssl/publickey.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace Norvander;

namespace
{
const OpenSSL::PrivateKey &rsa()
{
    // kept to the end of the process: the OpenSSL bindings go before function statics are destroyed
    static const auto *key = new OpenSSL::PrivateKey(2048);
    return *key;
}

const Mime::DkimKey &key()
{
    static const auto *made =
        new Mime::DkimKey(Dns::Hostname("example.org"), "sel", rsa().pem().c_str(), nullptr, false);
    return *made;
}

std::string record()
{
    std::string pem = OpenSSL::PublicKey(rsa()).pem(), text = "v=DKIM1; k=rsa; p=";
    std::istringstream lines(pem);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("-----", 0) != 0) text += line;
    return text;
}

Mime::ArcPublicKeys keys()
{
    Mime::ArcPublicKeys keys;
    keys.records.emplace(Mime::ArcPublicKeys::Key{"example.org", "sel"}, published(record()));
    return keys;
}

/// Validates the chain of the text and seals one more set on it; false when the chain did not pass.
bool hop(const std::string &text, const Mime::ArcPublicKeys &keys, const Mime::AuthenticationResults &results,
         std::string *output = nullptr)
{
    Mime::Object object(text.data(), text.size());
    Mime::ArcSignatures chain(object);
    if (!Mime::resign(object, Mime::Capabilities::standard(), chain, keys, key(), results, 0, false)) return false;
    if (output != nullptr)
    {
        Filter::String sink(output);
        object.encode(Mime::Capabilities::standard(), &sink, false);
    }
    return object.header.get("ARC-Seal").string().find("cv=pass;") != std::string::npos || chain.seals.empty();
}

/// A 2 KB message that went through three hops.
const std::string &chained()
{
    static const std::string text = []
    {
        std::string text = "From: Alice <alice@example.org>\r\nTo: Bob <bob@example.net>\r\nSubject: Report\r\n"
                           "Date: Fri, 11 Jul 2003 21:00:37 -0700\r\nMessage-ID: <1@example.org>\r\n"
                           "MIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\n";
        while (text.size() < 2048)
            text += "The quick brown fox jumps over the lazy dog,  again and again.\r\n";
        Mime::ArcPublicKeys published = keys();
        for (const char *service : {"one.example", "two.example", "three.example"})
        {
            std::string value = std::string(service) + "; spf=pass smtp.mailfrom=alice@example.org; arc=pass";
            std::string next;
            hop(text, published, Mime::AuthenticationResults(value.data(), value.size(), true), &next);
            text = next;
        }
        return text;
    }();
    return text;
}

void ValidateAndSeal(benchmark::State &state)
{
    const std::string &text = chained();
    Mime::ArcPublicKeys published = keys();
    std::string value = "bench.example; spf=pass smtp.mailfrom=alice@example.org; arc=pass";
    Mime::AuthenticationResults results(value.data(), value.size(), true);
    for (auto _ : state)
        if (!hop(text, published, results)) state.SkipWithError("the chain did not pass");
    state.counters["hops/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

/// dkimpy: arc_verify of the chain, then arc_sign of a fourth set, on the same message and key.
void Dkimpy(benchmark::State &state)
{
    std::string file = "/tmp/kestrom-arc-bench-" + std::to_string(getpid()) + ".pem";
    std::ofstream(file) << rsa().pem();
    const int rounds = 50;
    double seconds = 0;
    for (auto _ : state)
    {
        Child::Output output = Child::run({"/usr/bin/python3", KESTROM_SOURCE_DIR "/tests/mime/arcpeer.py", "time",
                                           record(), std::to_string(rounds), file},
                                          chained());
        if (output.status == 0) seconds = std::stod(output.text);
    }
    unlink(file.c_str());
    if (seconds <= 0) return state.SkipWithError("dkimpy did not run");
    state.counters["hops/s"] = rounds / seconds;
}
} // namespace

BENCHMARK(ValidateAndSeal)->Unit(benchmark::kMicrosecond);
BENCHMARK(Dkimpy)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
