// One outgoing message through the editor, per second on one thread: a parsed 30 KB multipart/alternative is wrapped,
// its HTML read and replaced by reference, one DKIM key attached, object() signs it and it is serialised. Beside it
// the same work in the MIME library's own calls (parse, decode, ExtBody::assign, Mime::sign, encode), the reference
// the editor should stay within 20% of, and those calls once more with a key copied per message as the editor's are.
#include "foundation/filter/string.h"
#include "mail/message.h"
#include "mime/canonicalization.h"
#include "mime/capabilities.h"
#include "mime/dkimheader.h"
#include "mime/dkimkey.h"
#include "mime/object.h"
#include "openssl/publickey.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace Norvander;

namespace
{

const Mime::DkimKey &key()
{
    // kept to the end of the process: the OpenSSL bindings go before function statics are destroyed
    static const auto *rsa = new OpenSSL::PrivateKey(2048);
    static const auto *made =
        new Mime::DkimKey(Dns::Hostname("example.org"), "sel", rsa->pem().c_str(), nullptr, false);
    return *made;
}

const std::string &message()
{
    static const std::string text = []
    {
        std::string plain, html = "<html><body>";
        while (plain.size() < 10000)
            plain += "The quick brown fox jumps over the lazy dog, again and again. Gr=C3=BC=C3=9Fe!\r\n";
        while (html.size() < 20000)
            html += "<p style=3D\"color: #333\">The quick brown fox jumps over the <b>lazy</b> dog.</p>\r\n";
        html += "</body></html>\r\n";
        return "From: Alice <alice@example.org>\r\nTo: Bob <bob@example.net>\r\nSubject: "
               "=?utf-8?q?Gr=C3=BC=C3=9Fe?=\r\n"
               "Date: Fri, 11 Jul 2003 21:00:37 -0700\r\nMessage-ID: <1@example.org>\r\nMIME-Version: 1.0\r\n"
               "Content-Type: multipart/alternative; boundary=\"alt\"\r\n\r\n--alt\r\n"
               "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" +
               plain +
               "--alt\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: "
               "quoted-printable\r\n\r\n" +
               html + "--alt--\r\n";
    }();
    return text;
}

/// The personalised HTML that replaces the part's own, as message loading does.
std::string replacement(const char *html)
{
    std::string out = html;
    out.replace(0, 6, "<html lang=\"de\">");
    return out;
}

void Editor(benchmark::State &state)
{
    const std::string &text = message();
    const Mime::Canonicalization relaxed("relaxed/relaxed");
    size_t bytes = 0;
    for (auto _ : state)
    {
        Mime::Object tree(text.data(), text.size());
        Mail::Message mail(&tree);
        std::string html = replacement(mail.html());
        mail.html(html.data(), html.size(), false);
        mail.addDkimKey(Mail::ExtDkimKey(Mime::DkimKey(key()), {}, 0, 0, false, relaxed));
        std::string out;
        Filter::String sink(&out);
        mail.object()->encode(Mime::Capabilities::standard(), &sink, false);
        bytes += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

/// The bare calls; with `fresh` each message signs with its own copy of the key, as the editor's keys are.
void calls(benchmark::State &state, bool fresh)
{
    const std::string &text = message();
    const Mime::Canonicalization relaxed("relaxed/relaxed");
    size_t bytes = 0;
    for (auto _ : state)
    {
        Mime::Object tree(text.data(), text.size());
        Mime::Object &part = *tree.body.parts.back();
        std::string decoded;
        Filter::String decodedSink(&decoded);
        part.body.decode(&decodedSink);
        std::string html = replacement(decoded.c_str());
        part.body.assign(html.data(), html.size(), Mime::ContentTransferEncoding::Binary);
        if (fresh)
            Mime::sign(tree, Mime::Capabilities::standard(), Mime::DkimKey(key()), 0, false, relaxed);
        else
            Mime::sign(tree, Mime::Capabilities::standard(), key(), 0, false, relaxed);
        std::string out;
        Filter::String sink(&out);
        tree.encode(Mime::Capabilities::standard(), &sink, false);
        bytes += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void MimeCalls(benchmark::State &state)
{
    calls(state, false);
}

// Under OpenSSL 3 a new key object is exported to the provider again and sets up RSA blinding on its first signature.
void MimeCallsFreshKey(benchmark::State &state)
{
    calls(state, true);
}

BENCHMARK(Editor)->Unit(benchmark::kMicrosecond);
BENCHMARK(MimeCalls)->Unit(benchmark::kMicrosecond);
BENCHMARK(MimeCallsFreshKey)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
