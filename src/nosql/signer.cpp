/*
 * Computes the Authorization value that S3 checks against the request it receives. The request is
 * reduced to a canonical text, whose hash is signed with a key derived by chained HMACs. The date
 * and encoding helpers produce text in the form the signature expects, so the same strings have to
 * be both signed and sent.
 */
#include "nosql/signer.h"

#include "nosql/core.h"
#include "openssl/openssl.h"

#include <algorithm>
#include <cctype>
#include <ctime>

namespace Norvander::NoSql::Detail
{

namespace
{

std::string hex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // Unsigned, as bytes from 0x80 up would otherwise give negative indexes.
    for (unsigned char c : bytes)
        text += digits[c >> 4], text += digits[c & 15];
    return text;
}

std::string trim(const std::string &value)
{
    size_t first = value.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    size_t last = value.find_last_not_of(" \t");
    // runs of blanks inside the value count as one
    std::string result;
    for (size_t i = first; i <= last; ++i)
    {
        // Tabs are stored as spaces, so comparing with a space is enough: "a", space, tab, "b"
        // becomes "a b".
        if ((value[i] == ' ' || value[i] == '\t') && !result.empty() && result.back() == ' ') continue;
        result += value[i] == '\t' ? ' ' : value[i];
    }
    return result;
}

} // namespace

std::string hmacSha256(const std::string &key, const std::string &data)
{
    unsigned char out[32];
    unsigned int size = sizeof out;
    OpenSSL::HMAC(OpenSSL::EVP_sha256(), key.data(), static_cast<int>(key.size()),
                  reinterpret_cast<const unsigned char *>(data.data()), data.size(), out, &size);
    // Raw bytes rather than hex, because each result is the key of the next HMAC in the
    // derivation.
    return std::string(reinterpret_cast<char *>(out), size);
}

std::string Signer::authorization(const std::string &method, const std::string &path, const std::string &query,
                                  std::vector<std::pair<std::string, std::string>> headers,
                                  const std::string &payloadHash, const std::string &date) const
{
    // Canonical headers are ordered by name. The vector came by value, so the caller's order is
    // untouched.
    std::sort(headers.begin(), headers.end());
    std::string canonicalHeaders, signedHeaders;
    for (const auto &[name, value] : headers)
    {
        canonicalHeaders += name + ":" + trim(value) + "\n";
        signedHeaders += (signedHeaders.empty() ? "" : ";") + name;
    }
    // The header block already ends in a newline; the one added here makes the blank line the
    // format requires. An empty query likewise keeps its own empty line.
    std::string canonical =
        method + "\n" + path + "\n" + query + "\n" + canonicalHeaders + "\n" + signedHeaders + "\n" + payloadHash;
    std::string day = date.substr(0, 8);
    std::string scope = day + "/" + _region + "/" + _service + "/aws4_request";
    std::string toSign = "AWS4-HMAC-SHA256\n" + date + "\n" + scope + "\n" + sha256(canonical);
    // The key is bound to the same day, region and service that the scope names, so a signature
    // made for one scope does not verify under another.
    std::string key =
        hmacSha256(hmacSha256(hmacSha256(hmacSha256("AWS4" + _secret, day), _region), _service), "aws4_request");
    return "AWS4-HMAC-SHA256 Credential=" + _key + "/" + scope + ",SignedHeaders=" + signedHeaders +
           ",Signature=" + hex(hmacSha256(key, toSign));
}

std::string Signer::date(long seconds)
{
    time_t when = seconds;
    struct tm parts;
    // UTC, as the trailing "Z" promises; 0 gives "19700101T000000Z".
    gmtime_r(&when, &parts);
    char text[32];
    strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

std::string Signer::encode(const std::string &key, bool slash)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string result;
    for (unsigned char c : key)
    {
        // Explicit ranges keep the result independent of the locale. "a b/c" becomes "a%20b/c"
        // with slash set and "a%20b%2Fc" without; the hex digits are upper case, as the signature
        // format demands.
        bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (alnum || c == '-' || c == '_' || c == '.' || c == '~' || (slash && c == '/'))
            result += static_cast<char>(c);
        else
            result += '%', result += digits[c >> 4], result += digits[c & 15];
    }
    return result;
}

} // namespace Norvander::NoSql::Detail
