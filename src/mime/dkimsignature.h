#pragma once
/*
 * DKIM (RFC 6376): the DKIM-Signature field, its canonical forms and hashes,
 * signing keys, signing of an Object and verification of received signatures.
 *
 * A DkimSignature is the parsed tag list of one field; the verifier's outcome
 * (DkimStatus) points at it without owning it. Signing changes the Object in
 * place (mime/dkimheader.h). Nothing here locks: one thread works on one message
 * at a time; the DNS lookups of verification block the calling thread. Outcomes
 * never throw; parse failures of a field do, with fixed texts.
 *
 * DKIM (RFC 6376) on the thread that handles the message: `DkimSignature` (the tag list, strict and lenient, tags
 * no RFC defines kept and passed over, with its lexers `DkimTagValue`, `DkimHeaderFields`,
 * `DkimCopiedHeaderFields`; registered as the DKIM-Signature field type), `Algorithm`, `Canonicalization`,
 * `DkimKey` (PEM PKCS #1/#8 or bare base64, proven by a test signature); `CanonicalizedHeader`, `ShrinkingHeader`,
 * `NakedSignature`, `CanonicalizeBody` (simple and relaxed in one pass over pieces cut anywhere),
 * `CanonicalizedBody` (made on demand from the body; a relaxed body with nothing left hashes as empty text),
 * `BodyHash` (digests as the body is canonicalised, never holding the canonical form); signing with
 * `DkimHeader`/`PartialSignature` through `Mime::sign`/`unsign` on an `Object` just before it is sent (the new
 * field on top, laid out as the header will fold it); verification with `DkimSignatures` and `DkimStatus`
 * (`Status`, `SignatureStatus`) from a key, records or a blocking `Dns::Context` lookup, never throwing.
 *
 * It links: as above, openssl.
 */
#include "mime/dkimheaderfields.h"
#include "mime/headerfield.h"
#include "mime/key.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace Norvander::Filter
{
class WordWrap;
}

namespace Norvander::Dns
{
class DkimRecord;
class DkimRecords;
} // namespace Norvander::Dns

namespace Norvander::OpenSSL
{
class PublicKey;
}

namespace Norvander::Mime
{

class Header;
class Object;
class Value;

class DkimSignature : public HeaderField
{
public:
    DkimSignature() = default;
    /// The value of a field (after the colon). Strict: typed grammars, known names and, unless `arc`, completeness.
    DkimSignature(const char *data, size_t size, bool strict, bool arc);
    DkimSignature(const DkimSignature &) = default;
    DkimSignature &operator=(const DkimSignature &) = default;

    using Encodable::encode;
    uint64_t encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const override;
    uint64_t encode(const Capabilities &capabilities, Filter::LineLength *result, bool persistent) const override;
    uint64_t encode(const Capabilities &capabilities, Filter::WordWrap *result, bool persistent) const override;

    /// v, a, b, bh, d and s are there and the h= list is not empty.
    virtual bool complete() const;
    virtual Key key() const;
    /// The value of this signature's own line in the header (same tags), or a shared empty value.
    virtual const Value &original(const Header &header) const;

    const std::string &version() const { return get("v"); }
    const std::string &algorithm() const { return get("a"); }
    const std::string &signature() const { return get("b"); }
    const std::string &hash() const { return get("bh"); }
    const std::string &canonicalization() const { return get("c"); }
    const std::string &length() const { return get("l"); }
    const std::string &querymethods() const { return get("q"); }
    const std::string &domain() const { return get("d"); }
    const std::string &selector() const { return get("s"); }
    const std::string &timestamp() const { return get("t"); }
    const std::string &expiration() const { return get("x"); }
    const std::string &auid() const { return _auid; }
    const DkimHeaderFields &headers() const { return _headers; }
    const std::vector<std::string> &copied() const { return _copied; }
    const std::map<std::string, std::string> &tags() const { return _tags; }

    void version(const char *value) { set("v", value); }
    void algorithm(std::string value) { set("a", std::move(value)); }
    void canonicalization(const char *value) { set("c", value); }
    void querymethods(const char *value) { set("q", value); }
    void domain(const char *value) { set("d", value); }
    void selector(std::string value) { set("s", std::move(value)); }
    void timestamp(std::string value) { set("t", std::move(value)); }
    void expiration(std::string value) { set("x", std::move(value)); }
    void hash(std::string value) { set("bh", std::move(value)); }
    /// Replaces the h= list; over-signing adds one more copy of a name after its last use.
    void headers(const char *data, size_t size, bool oversign);
    bool report() const { return _tags.count("r") != 0; }
    void report(bool value);

    /// Verification shortcuts: true when the outcome is pass.
    bool valid(const Object &object, const Dns::DkimRecord &record) const;
    bool valid(const Object &object, const Dns::DkimRecords &records) const;
    bool valid(const Object &object, const OpenSSL::PublicKey &key, bool strict) const;

protected:
    const std::string &get(const char *name) const;
    /// Sets a tag; a new name goes to the end of the tag order.
    void set(const char *name, std::string value);
    /// The value of the first line named key() whose strict parse (in ARC mode or not) has this signature's tags.
    const Value &search(const Header &header, bool arc) const;

private:
    template <class Target> uint64_t write(Target *result, bool persistent) const;

    std::vector<std::string> _order;
    std::map<std::string, std::string> _tags;
    DkimHeaderFields _headers;
    std::vector<std::string> _copied;
    std::string _auid;
};

} // namespace Norvander::Mime
