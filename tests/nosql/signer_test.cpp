// Signature Version 4 of the S3 engine: the published GET example byte for byte, and
// a table of requests signed alike by an independent signer (python3's hmac and hashlib).
#include "../foundation/toolbox/tempdir.h"
#include "nosql/core.h"
#include "nosql/signer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using Norvander::NoSql::Detail::Signer;

namespace
{

TEST(Signer, PublishedGetObjectExample)
{
    Signer signer("AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", "us-east-1");
    std::string empty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    EXPECT_EQ(Norvander::NoSql::Detail::sha256(""), empty);
    EXPECT_EQ(signer.authorization("GET", "/test.txt", "",
                                   {{"host", "examplebucket.s3.amazonaws.com"},
                                    {"range", "bytes=0-9"},
                                    {"x-amz-content-sha256", empty},
                                    {"x-amz-date", "20130524T000000Z"}},
                                   empty, "20130524T000000Z"),
              "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request,"
              "SignedHeaders=host;range;x-amz-content-sha256;x-amz-date,"
              "Signature=f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41");
    EXPECT_EQ(Signer::date(1369353600), "20130524T000000Z");
}

// The reference signer reads one request a line: method, path, payload, date, region,
// secret and the headers as name=value, separated by tabs; it prints one Authorization a line.
const char *reference = R"(
import hashlib, hmac, sys
def h(key, data): return hmac.new(key, data.encode(), hashlib.sha256).digest()
for line in sys.stdin.read().splitlines():
    method, path, payload, date, region, secret, *headers = line.split('\t')
    headers = sorted((n, ' '.join(v.split())) for n, v in (x.split('=', 1) for x in headers))
    payload_hash = hashlib.sha256(payload.encode()).hexdigest()
    signed = ';'.join(n for n, _ in headers)
    canonical = '\n'.join([method, path, '', ''.join(n + ':' + v + '\n' for n, v in headers), signed, payload_hash])
    scope = date[:8] + '/' + region + '/s3/aws4_request'
    to_sign = '\n'.join(['AWS4-HMAC-SHA256', date, scope, hashlib.sha256(canonical.encode()).hexdigest()])
    key = h(h(h(h(('AWS4' + secret).encode(), date[:8]), region), 's3'), 'aws4_request')
    print('AWS4-HMAC-SHA256 Credential=KEYID/' + scope + ',SignedHeaders=' + signed +
          ',Signature=' + hmac.new(key, to_sign.encode(), hashlib.sha256).hexdigest())
)";

TEST(Signer, AgreesWithAnIndependentSigner)
{
    struct Case
    {
        const char *what, *method, *key, *payload, *date, *region, *secret;
        std::vector<std::pair<std::string, std::string>> extra;
    };
    const std::vector<Case> cases = {
        {"put with expiry",
         "PUT",
         "message-1",
         "hello",
         "20261227T081500Z",
         "us-east-1",
         "S3RVER",
         {{"x-amz-meta-expire", "1798372800"}}},
        {"get of an encoded key",
         "GET",
         "key with blanks/and?query&#%",
         "",
         "20261231T235959Z",
         "eu-west-1",
         "wJal/rXU+tn",
         {}},
        {"delete, another region", "DELETE", "\xc3\xa9t\xc3\xa9", "", "20270101T000000Z", "ap-south-2", "s", {}},
        {"blank runs in a value",
         "PUT",
         "k",
         "some body",
         "20261227T000000Z",
         "us-east-1",
         "secret",
         {{"x-amz-meta-note", "  two   blanks "}}},
    };
    TempDir scratch;
    std::string script = scratch.write("sigv4.py", reference);
    std::string input = scratch.path("sigv4.in");
    std::vector<std::string> ours;
    {
        std::ofstream out(input);
        for (const Case &c : cases)
        {
            std::string path = "/kestrom/store/" + Signer::encode(c.key, true);
            std::string hash = Norvander::NoSql::Detail::sha256(c.payload);
            std::vector<std::pair<std::string, std::string>> headers{
                {"host", "s3.example.net:4443"}, {"x-amz-content-sha256", hash}, {"x-amz-date", c.date}};
            headers.insert(headers.end(), c.extra.begin(), c.extra.end());
            ours.push_back(
                Signer("KEYID", c.secret, c.region).authorization(c.method, path, "", headers, hash, c.date));
            out << c.method << '\t' << path << '\t' << c.payload << '\t' << c.date << '\t' << c.region << '\t'
                << c.secret;
            for (const auto &[name, value] : headers)
                out << '\t' << name << '=' << value;
            out << '\n';
        }
    }
    FILE *pipe = popen(("/usr/bin/python3 " + script + " < " + input).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[1024];
    for (size_t i = 0; i < cases.size(); ++i)
    {
        ASSERT_NE(fgets(line, sizeof line, pipe), nullptr) << cases[i].what;
        std::string theirs(line);
        theirs.pop_back();
        EXPECT_EQ(ours[i], theirs) << cases[i].what;
    }
    EXPECT_EQ(pclose(pipe), 0);
}

} // namespace
