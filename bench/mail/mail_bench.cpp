// One outgoing message through the editor, per second on one thread: a parsed 30 KB multipart/alternative is wrapped,
// its HTML read and replaced by reference, one DKIM key attached, object() signs it and it is serialised. Beside it
// the same work in the MIME library's own calls (parse, decode, ExtBody::assign, Mime::sign, encode), the reference
// the editor should stay within 20% of, and those calls once more with a key copied per message as the editor's are.
//
// Received mail: classifying parsed messages that are no report (a 1 KB text/plain one; a 30 KB alternative with an
// attachment) beside parsing them with Mime::Object alone; and a DMARC report read from a base64 part holding 10 KB
// of gzip beside its floor, Filter::Gunzip and a libxml2 push parse with an empty handler table over the same bytes.
#include "dynamic/xml.h"
#include "foundation/filter/base64encode.h"
#include "foundation/filter/gunzip.h"
#include "foundation/filter/gzip.h"
#include "foundation/filter/string.h"
#include "mail/message.h"
#include "mail/report.h"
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

const std::string &plainMessage()
{
    static const std::string text = []
    {
        std::string body;
        while (body.size() < 800)
            body += "Hello Bob, the figures for this week are attached as promised. Regards, Alice.\r\n";
        return "From: Alice <alice@example.org>\r\nTo: Bob <bob@example.net>\r\nSubject: Figures\r\n"
               "Date: Fri, 11 Jul 2003 21:00:37 -0700\r\nMessage-ID: <2@example.org>\r\nMIME-Version: 1.0\r\n"
               "Content-Type: text/plain; charset=utf-8\r\n\r\n" +
               body;
    }();
    return text;
}

const std::string &mixedMessage()
{
    static const std::string text = []
    {
        std::string alternative = message();
        std::string header = alternative.substr(0, alternative.find("Content-Type: multipart/alternative"));
        std::string inner = alternative.substr(header.size());
        std::string attachment;
        while (attachment.size() < 4000)
            attachment += "JVBERi0xLjQKJcfsj6IKNSAwIG9iago8PC9MZW5ndGggNiAwIFIvRmlsdGVyIC9GbGF0ZURlY29k\r\n";
        return header + "Content-Type: multipart/mixed; boundary=\"mix\"\r\n\r\n--mix\r\n" + inner +
               "\r\n--mix\r\nContent-Type: application/pdf; name=\"figures.pdf\"\r\n"
               "Content-Disposition: attachment; filename=\"figures.pdf\"\r\n"
               "Content-Transfer-Encoding: base64\r\n\r\n" +
               attachment + "--mix--\r\n";
    }();
    return text;
}

/// Report plus process on a message parsed once: the cost classification adds to every received message.
void Classify(benchmark::State &state, const std::string &text)
{
    Mime::Object tree(text.data(), text.size());
    for (auto _ : state)
    {
        Mail::Report report(&tree);
        bool answer = report.process(&tree);
        benchmark::DoNotOptimize(answer);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void Parse(benchmark::State &state, const std::string &text)
{
    for (auto _ : state)
    {
        Mime::Object tree(text.data(), text.size());
        benchmark::DoNotOptimize(&tree);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void ClassifyPlain1K(benchmark::State &state)
{
    Classify(state, plainMessage());
}
void ParsePlain1K(benchmark::State &state)
{
    Parse(state, plainMessage());
}
void ClassifyMixed30K(benchmark::State &state)
{
    Classify(state, mixedMessage());
}
void ParseMixed30K(benchmark::State &state)
{
    Parse(state, mixedMessage());
}

/// A DMARC aggregate report of as many records as make 10 KB of gzip.
const std::string &gzippedReport()
{
    static const std::string gzipped = []
    {
        std::string xml =
            "<?xml version=\"1.0\"?><feedback><report_metadata><org_name>receiver.example</org_name>"
            "<email>dmarc@receiver.example</email><report_id>4711</report_id><date_range><begin>1703980800"
            "</begin><end>1704067199</end></date_range></report_metadata><policy_published><domain>"
            "example.org</domain><adkim>r</adkim><aspf>r</aspf><p>none</p><sp>none</sp><pct>100</pct>"
            "</policy_published>";
        std::string out;
        for (unsigned i = 0; out.size() < 10240; ++i)
        {
            xml += "<record><row><source_ip>192.0." + std::to_string(i / 250 % 250) + "." + std::to_string(i % 250) +
                   "</source_ip><count>" + std::to_string(i % 7 + 1) +
                   "</count><policy_evaluated><disposition>none</disposition><dkim>" + (i % 3 == 0 ? "fail" : "pass") +
                   "</dkim><spf>pass</spf></policy_evaluated></row><identifiers>"
                   "<header_from>example.org</header_from></identifiers><auth_results><dkim><domain>example.org"
                   "</domain><result>pass</result></dkim><spf><domain>mail" +
                   std::to_string(i % 13) +
                   ".example.org</domain><result>pass</result></spf></auth_results></record>\n";
            out.clear();
            Filter::String sink(&out);
            Filter::Gzip gzip(false, &sink);
            std::string whole = xml + "</feedback>\n";
            gzip.append(whole.data(), whole.size(), false);
            gzip.flush();
        }
        return out;
    }();
    return gzipped;
}

void DmarcAttachment(benchmark::State &state)
{
    std::string encoded;
    Filter::String sink(&encoded);
    {
        Filter::Base64Encode base64(&sink);
        base64.append(gzippedReport().data(), gzippedReport().size(), false);
        base64.flush();
    }
    const std::string text = "Content-Type: application/gzip\r\nContent-Disposition: attachment; filename=\""
                             "receiver.example!example.org!1703980800!1704067199.xml.gz\"\r\n"
                             "Content-Transfer-Encoding: base64\r\n\r\n" +
                             encoded;
    Mime::Object part(text.data(), text.size());
    size_t records = 0;
    for (auto _ : state)
    {
        Mail::DMARC::MIMEReport report(&part);
        records = report.records().size();
        benchmark::DoNotOptimize(report.messages());
    }
    state.counters["records"] = static_cast<double>(records);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gzippedReport().size()));
}

void GunzipAndEmptyPushParse(benchmark::State &state)
{
    const std::string &gzipped = gzippedReport();
    XML::initialize();
    for (auto _ : state)
    {
        std::string xml;
        Filter::String sink(&xml);
        Filter::Gunzip gunzip(false, &sink);
        gunzip.append(gzipped.data(), gzipped.size(), true);
        gunzip.flush();
        xmlSAXHandler table{};
        xmlParserCtxt *context = XML::xmlCreatePushParserCtxt(&table, nullptr, nullptr, 0, nullptr);
        XML::xmlCtxtUseOptions(context, 2144);
        for (size_t at = 0; at < xml.size(); at += 1024)
            XML::xmlParseChunk(context, xml.data() + at, static_cast<int>(std::min<size_t>(1024, xml.size() - at)), 0);
        int result = XML::xmlParseChunk(context, nullptr, 0, 1);
        XML::xmlFreeParserCtxt(context);
        benchmark::DoNotOptimize(result);
        state.counters["xml_bytes"] = static_cast<double>(xml.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gzipped.size()));
}

BENCHMARK(Editor)->Unit(benchmark::kMicrosecond);
BENCHMARK(MimeCalls)->Unit(benchmark::kMicrosecond);
BENCHMARK(MimeCallsFreshKey)->Unit(benchmark::kMicrosecond);
BENCHMARK(ClassifyPlain1K)->Unit(benchmark::kMicrosecond);
BENCHMARK(ParsePlain1K)->Unit(benchmark::kMicrosecond);
BENCHMARK(ClassifyMixed30K)->Unit(benchmark::kMicrosecond);
BENCHMARK(ParseMixed30K)->Unit(benchmark::kMicrosecond);
BENCHMARK(DmarcAttachment)->Unit(benchmark::kMicrosecond);
BENCHMARK(GunzipAndEmptyPushParse)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
