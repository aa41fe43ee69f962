/*
 * Verifies a signature through a chain of overloads: the first fetches the key records, the next
 * tries each record, the third checks a record and reads its key, and the last does the
 * cryptographic work. Each returns one of the shared status texts and leaves the explanation in
 * `reason`; storing the result in `status` is up to the caller, here the DkimStatus constructors.
 * The last step is virtual, so DkimStatus can put its identity check in front of it. Exceptions
 * end as permerror at the level where they arise.
 */
#include "mime/signaturestatus.h"

#include "dns/context.h"
#include "dns/dkimrecords.h"
#include "dns/hostname.h"
#include "foundation/filter/newlineconverter.h"
#include "foundation/filter/string.h"
#include "mime/algorithm.h"
#include "mime/canonicalization.h"
#include "mime/canonicalizedbody.h"
#include "mime/canonicalizedheader.h"
#include "mime/dkimsignature.h"
#include "mime/object.h"
#include "mime/verificationcache.h"
#include "openssl/base64.h"
#include "openssl/openssl.h"
#include "openssl/publickey.h"

#include <cctype>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <strings.h>

namespace Norvander::Mime
{

namespace
{
// Looks for an exact, case-sensitive entry in a colon-separated list, ignoring blanks around
// entries: "s : y" holds "s" but not "S". When no colon is left, `end` becomes the list's size, so
// `begin` passes it and the loop ends.
bool holds(const std::string &list, const char *item)
{
    size_t begin = 0;
    while (begin <= list.size())
    {
        size_t end = list.find(':', begin);
        if (end == std::string::npos) end = list.size();
        std::string entry = list.substr(begin, end - begin);
        size_t first = entry.find_first_not_of(" \t\r\n");
        entry = first == std::string::npos ? "" : entry.substr(first, entry.find_last_not_of(" \t\r\n") + 1 - first);
        if (entry == item) return true;
        begin = end + 1;
    }
    return false;
}

// Header folding may put blanks inside base64 tags; they must go before decoding or comparing.
std::string stripped(const std::string &text)
{
    std::string result;
    for (char c : text)
        if (!isspace(static_cast<unsigned char>(c))) result.push_back(c);
    return result;
}

// The size test comes first because the pointer arithmetic would otherwise start before the text.
bool iends(const std::string &text, const std::string &tail)
{
    return text.size() >= tail.size() && strcasecmp(text.c_str() + text.size() - tail.size(), tail.c_str()) == 0;
}
} // namespace

const char *SignatureStatus::initialize(const Dns::Context &context, const Object &object,
                                        const DkimSignature &signature)
{
    if (signature.domain().empty() || signature.selector().empty())
    {
        reason = "Domain or selector not set in signature";
        return permerror;
    }
    try
    {
        Dns::Hostname domain(signature.domain().c_str(), false);
        std::string name = signature.selector() + "._domainkey." + domain.ascii();
        Dns::DkimRecords records;
        bool answered = context.query(name.c_str(), ns_t_txt, &records);
        // Response code 2 is a server failure. This must be tested before the permanent errors,
        // since a timed-out query could otherwise be reported as a missing key and not be tried
        // again.
        if (records.timedout() || records.rcode() == 2)
        {
            reason = "Temporary exception fetching DNS";
            return temperror;
        }
        if (!answered || records.rcode() != 0 || records.empty())
        {
            reason = "Permanent error fetching DNS";
            return permerror;
        }
        return initialize(object, signature, records);
    }
    catch (const std::exception &)
    {
        reason = "Permanent error fetching DNS";
        return permerror;
    }
}

const char *SignatureStatus::initialize(const Object &object, const DkimSignature &signature,
                                        const Dns::DkimRecords &records)
{
    const char *result = permerror;
    for (const Dns::DkimRecord &record : records)
    {
        // Clears what the previous record left, so a pass after a failed record carries no reason.
        // With no records at all the result stays permerror.
        reason = nullptr;
        result = initialize(object, signature, record);
        if (result == pass) break;
    }
    return result;
}

const char *SignatureStatus::initialize(const Object &object, const DkimSignature &signature,
                                        const Dns::DkimRecord &record)
{
    // An absent key type counts as RSA, the default in DKIM.
    if (!record.keytype().empty() && record.keytype() != "rsa")
    {
        reason = "Only RSA keys are supported";
        return permerror;
    }
    if (!record.services().empty() && !holds(record.services(), "*") && !holds(record.services(), "email"))
    {
        reason = "DNS record does not support email";
        return permerror;
    }
    try
    {
        // An absent hash list allows any algorithm. Otherwise the hash name of the signature's
        // algorithm must be in it, or the key may not be used for this signature.
        if (!record.hashes().empty() && !holds(record.hashes(), Algorithm(signature.algorithm().c_str()).name()))
        {
            reason = "Algorithm key does not match signature";
            return permerror;
        }
        // DKIM uses an empty p= to mark a revoked key, so this is an outcome of its own and not a
        // key that failed to parse.
        if (record.key().empty())
        {
            reason = "DNS public key is empty";
            return permerror;
        }
        bool strict = holds(record.flags(), "s");
        // reading a key costs more than checking a signature with it: the signatures of one message share theirs
        std::unique_ptr<OpenSSL::PublicKey> own;
        // Without a cache, `own` keeps the new key alive until the return below; the reference
        // would dangle if the pointer were local to this expression.
        const OpenSSL::PublicKey &key =
            cache != nullptr ? cache->key(record.key()) : *(own = std::make_unique<OpenSSL::PublicKey>(record.key()));
        // k= names the key type, yet p= may hold any key; an EC key would check an ECDSA signature as rsa-sha256
        OpenSSL::Rsa rsa(OpenSSL::EVP_PKEY_get1_RSA(key.key()));
        if (rsa.rsa() == nullptr)
        {
            // The failed conversion leaves an entry in OpenSSL's per-thread error queue, where a
            // later, unrelated call could find it.
            OpenSSL::ERR_clear_error();
            reason = "Only RSA keys are supported";
            return permerror;
        }
        // RSA keys below 1024 bits are factored cheaply: a signature with one vouches for nothing (RFC 8301)
        if (OpenSSL::RSA_size(rsa.rsa()) < 128)
        {
            // RSA_size counts bytes, and a 1024-bit modulus takes 128.
            reason = "DNS public key is too short";
            return permerror;
        }
        // Goes through the virtual overload, so in a DkimStatus the identity check runs before any
        // hashing.
        return initialize(object, signature, key, strict);
    }
    catch (const std::exception &)
    {
        reason = "Unknown, caught exception";
        return permerror;
    }
}

// Rebuilds the text that was signed and checks it against the key. The cheaper tests of the tags
// come first, then the body hash, and the public key operation last. The strict flag is unnamed
// because only the override in DkimStatus uses it.
const char *SignatureStatus::initialize(const Object &object, const DkimSignature &signature,
                                        const OpenSSL::PublicKey &key, bool)
{
    if (!signature.complete())
    {
        reason = "Not all parameters set in signature";
        return permerror;
    }
    try
    {
        Algorithm algorithm(signature.algorithm().c_str());
        Canonicalization canonicalization = this->canonicalization(signature);
        std::string bytes = OpenSSL::Base64::decode(stripped(signature.signature()));
        std::string expected = stripped(signature.hash());

        // DKIM requires From among the signed fields; without it the visible author could change
        // and the signature still hold.
        bool from = false;
        for (const std::string &name : signature.headers().names)
            from |= strcasecmp(name.c_str(), "from") == 0;
        if (!from)
        {
            reason = "From field not signed";
            return permerror;
        }
        // The expiry is in seconds since 1970 and its own second still counts: 1000 is accepted at
        // time 1000 and refused at 1001. Text that is not a number throws and ends as permerror.
        if (!signature.expiration().empty() &&
            std::stoull(signature.expiration()) < static_cast<unsigned long long>(time(nullptr)))
        {
            reason = "Signature expired";
            return permerror;
        }

        // a caller without a cache of its own pays for one index of this header
        std::optional<VerificationCache> local;
        // `local` is filled only when no cache was set, and it must be declared outside this
        // expression because `shared` and `lines` refer to it until the end.
        VerificationCache &shared = cache != nullptr ? *cache : local.emplace(object);
        CanonicalizedHeader text(VerificationCache::received(), canonicalization.header);
        ShrinkingHeader lines(shared);
        // The order of h= decides the order of the text, so it must not be sorted. A name for
        // which no line comes back adds nothing, which lets a signer list absent fields.
        for (const std::string &name : signature.headers().names)
            if (const Line *line = lines.next(IString(name.data(), name.size()))) text.add(*line);

        // An absent l= is passed on as 0.
        size_t length = signature.length().empty() ? 0 : static_cast<size_t>(std::stoi(signature.length()));
        // A mismatch is `fail`, not permerror: the signature was well formed but the body is not
        // the one signed.
        if (shared.bodyhash(canonicalization.body, algorithm, length) != expected)
        {
            reason = "Body hash does not match";
            return fail;
        }

        // the line it was read from, else the first of its name with the same tags
        const Line *line = shared.own(signature);
        const Value &own = line != nullptr ? line->value : signature.original(object.header);
        if (own.empty())
        {
            reason = "Could not find original signature in mime";
            return fail;
        }
        // A signature cannot cover its own b= data, so that is taken out before hashing. This
        // field must come after the h= lines, in the place where the signer hashed it.
        NakedSignature naked(own.data, own.size);
        if (canonicalization.header)
        {
            // the field as it stands, up to the value, then the value without b= data and its final line break
            if (line == nullptr)
                for (const Line &candidate : object.header.lines)
                    if (candidate.value.data == own.data) line = &candidate;
            // The difference is the length of the field name, colon and whatever precedes the
            // value; both pointers must therefore point into the same header text.
            std::string field(line->data, static_cast<size_t>(own.data - line->data));
            field += naked.text();
            // as received, line breaks read as CR LF like those of the other lines
            std::string crlf;
            {
                // The braces destroy the converter and then the sink before `crlf` is read, so
                // whatever they pass on at their end is included.
                Filter::String sink(&crlf);
                Filter::NewlineConverter converter(&sink, "\r\n", 2, 0);
                converter.append(field.data(), field.size(), false);
            }
            text.add(crlf.data(), crlf.size());
        }
        else
        {
            // Here the spacing before the value does not matter, so the field is rebuilt from its
            // name and needs no line of the header.
            Key name = signature.key();
            std::string field = name.string() + ":" + naked.text();
            text.add(field.data(), field.size());
        }

        OpenSSL::Signature verifier(key, bytes.data(), bytes.size(), algorithm.name());
        if (!verifier.verify(text.text().data(), text.text().size()))
        {
            reason = "Header hash does not match";
            return fail;
        }
        return pass;
    }
    catch (const std::exception &)
    {
        reason = "Unknown, caught exception";
        return permerror;
    }
}

Canonicalization SignatureStatus::canonicalization(const DkimSignature &signature) const
{
    return Canonicalization(signature.canonicalization().c_str());
}

DkimStatus::DkimStatus(VerificationCache &cache, const DkimSignature &signature, const Dns::DkimRecords &records)
    : SignatureStatus(&signature)
{
    // Must precede the call below, which would otherwise find a null cache and index the header
    // anew for this signature.
    this->cache = &cache;
    // Called from this constructor's body, where virtual calls already reach the DkimStatus
    // override; from the base constructor they would skip the identity check.
    status = initialize(cache.object, signature, records);
}

// Checks that the identity in i= belongs to the signing domain before handing over to the base
// class.
const char *DkimStatus::initialize(const Object &object, const DkimSignature &signature, const OpenSSL::PublicKey &key,
                                   bool strict)
{
    const std::string &domain = signature.domain();
    // An absent i= stands for an empty local part at the d= domain, which then passes even the
    // strict test.
    std::string auid = signature.auid().empty() ? "@" + domain : signature.auid();
    // Searches from the end because a quoted local part may itself contain an at sign.
    size_t at = auid.rfind('@');
    if (domain.empty() || at == std::string::npos)
    {
        reason = "Invalid AUID";
        return permerror;
    }
    std::string part = auid.substr(at + 1);
    bool equal = strcasecmp(part.c_str(), domain.c_str()) == 0;
    // The dot put before the domain makes the match stop at a label: for d=a.test, x.a.test passes
    // and xa.test does not. In strict mode only a.test itself does.
    if (part.empty() || auid.size() < domain.size() || !(equal || iends(part, "." + domain)) || (strict && !equal))
    {
        reason = "Invalid AUID";
        return permerror;
    }
    return SignatureStatus::initialize(object, signature, key, strict);
}

} // namespace Norvander::Mime
