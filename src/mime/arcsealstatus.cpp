/*
 * Verifies the two kinds of ARC signature with a public key that the caller supplies. The message
 * signature passes the ARC rules first and then goes through the ordinary DKIM check of
 * SignatureStatus. A seal has no list of signed fields, so its text is rebuilt from the line
 * indices in the chain's ArcSealOrder and checked against b= directly. Failures are returned as
 * permerror with the cause in reason.
 */
#include "mime/arcsealstatus.h"

#include "mime/algorithm.h"
#include "mime/arcmessagesignature.h"
#include "mime/arcsealorder.h"
#include "mime/canonicalizedheader.h"
#include "mime/dkimsignature.h"
#include "mime/header.h"
#include "mime/object.h"
#include "openssl/base64.h"
#include "openssl/publickey.h"

#include <cctype>
#include <strings.h>

namespace Norvander::Mime
{

namespace
{
// A SHA-1 signature can be forged for another text with a collision, so ARC accepts it nowhere (RFC 8301).
bool weak(const DkimSignature &signature)
{
    return strcasecmp(signature.algorithm().c_str(), "rsa-sha1") == 0;
}
} // namespace

const char *ArcMessageStatus::initialize(const Object &message, const DkimSignature &signature,
                                         const OpenSSL::PublicKey &key, bool strict)
{
    if (weak(signature))
    {
        reason = "rsa-sha1 is not accepted";
        return permerror;
    }
    // the seals sign the message signatures, never the other way round
    for (const std::string &name : signature.headers().names)
        if (strcasecmp(name.c_str(), "arc-seal") == 0)
        {
            reason = "ARC-Seal is signed";
            return permerror;
        }
    // From here on the ordinary DKIM check decides, using the canonicalization() override below.
    return SignatureStatus::initialize(message, signature, key, strict);
}

Canonicalization ArcMessageStatus::canonicalization(const DkimSignature &signature) const
{
    // Plain DKIM would take a missing c= as simple/simple; ARC signatures without it are read as
    // relaxed/relaxed.
    if (signature.canonicalization().empty()) return Canonicalization(false, false);
    return SignatureStatus::canonicalization(signature);
}

const char *ArcSealStatus::initialize(const Object &, const DkimSignature &seal, const OpenSSL::PublicKey &key, bool)
{
    // The tags are tested here as well, because the seal may come from a parse that was not
    // strict.
    for (const char *name : {"i", "a", "b", "cv", "d", "s"})
        if (seal.tags().count(name) == 0)
        {
            reason = "Not all parameters set in signature";
            return permerror;
        }
    if (weak(seal))
    {
        reason = "rsa-sha1 is not accepted";
        return permerror;
    }
    try
    {
        // Throws for an algorithm name it does not know, which the handler below turns into a
        // permerror.
        Algorithm algorithm(seal.algorithm().c_str());
        std::string base64;
        // A long b= value is usually folded over several lines; the whitespace is removed before
        // decoding.
        for (char c : seal.signature())
            if (!isspace(static_cast<unsigned char>(c))) base64.push_back(c);
        std::string bytes = OpenSSL::Base64::decode(base64);

        // the lines as received: an SMTPUTF8 peer takes them unchanged
        CanonicalizedHeader text(Capabilities::utf8(), false);
        const std::vector<Line> &lines = order->header->lines;
        // For n = 2 the text is results 1, signature 1, seal 1, results 2, signature 2 and then
        // seal 2 without its signature value. This is the sequence that ArcSealSignature signs,
        // and any other order would make the check fail.
        auto n = static_cast<size_t>(ArcMessageSignature::instanceOf(seal));
        for (size_t k = 0; k + 1 < n; ++k)
        {
            text.add(lines.at(static_cast<size_t>(order->results.at(k))));
            text.add(lines.at(static_cast<size_t>(order->signatures.at(k))));
            text.add(lines.at(static_cast<size_t>(order->seals.at(k))));
        }
        // The seal's own set is handled apart from the loop, as its last member must go in without
        // the b= value.
        text.add(lines.at(static_cast<size_t>(order->results.at(n - 1))));
        text.add(lines.at(static_cast<size_t>(order->signatures.at(n - 1))));
        const Line &own = lines.at(static_cast<size_t>(order->seals.at(n - 1)));
        // A signature cannot cover its own value, so the value is taken out. The fixed spelling of
        // the name matches the one used for signing; the relaxed form ignores its case anyway.
        std::string naked = "ARC-Seal:" + NakedSignature(own.value.data, own.value.size).text();
        text.add(naked.data(), naked.size());

        OpenSSL::Signature verifier(key, bytes.data(), bytes.size(), algorithm.name());
        if (verifier.verify(text.text().data(), text.text().size())) return pass;
        reason = "Header hash does not match";
        return permerror;
    }
    catch (const std::exception &)
    {
        // Reached for an unknown algorithm, undecodable base64 or an instance that the order does
        // not hold, for which at() throws.
        reason = "Unknown, caught exception";
        return permerror;
    }
}

} // namespace Norvander::Mime
