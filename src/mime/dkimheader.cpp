/*
 * Creates DKIM signatures, puts them into a message and removes them again. The sign overloads
 * share signWith, which has DkimHeader produce the complete field value, removes an older
 * signature with the same domain and selector, and prepends the new field. build collects
 * canonicalized header lines, hashes the body, encodes the tags, appends the unfinished signature
 * field to the signed text and signs that last. Failures while building surface as exceptions,
 * which the sign functions turn into false.
 */
#include "mime/dkimheader.h"

#include "foundation/filter/string.h"
#include "mime/algorithm.h"
#include "mime/canonicalizedbody.h"
#include "mime/canonicalizedheader.h"
#include "mime/dkimsignature.h"
#include "mime/header.h"
#include "mime/headerfield.h"
#include "mime/object.h"
#include "mime/partialsignature.h"

#include <ctime>
#include <stdexcept>
#include <strings.h>

namespace Norvander::Mime
{

namespace
{
// Fields signed without being asked for. Others, an existing dkim-signature among them, are signed
// only when `extra` accepts them.
const char *const builtin[] = {"from",
                               "sender",
                               "reply-to",
                               "subject",
                               "date",
                               "message-id",
                               "to",
                               "cc",
                               "mime-version",
                               "content-type",
                               "content-transfer-encoding",
                               "content-id",
                               "content-description",
                               "resent-date",
                               "resent-from",
                               "resent-sender",
                               "resent-to",
                               "resent-cc",
                               "resent-message-id",
                               "in-reply-to",
                               "references",
                               "list-id",
                               "list-help",
                               "list-unsubscribe",
                               "list-unsubscribe-post",
                               "list-subscribe",
                               "list-post",
                               "list-owner",
                               "list-archive"};

/// A finished field value, written as it stands (the header's word wrapper folds it at its blanks).
class Finished : public HeaderField
{
public:
    explicit Finished(const std::string &value) : _value(value) {}
    using Encodable::encode;
    uint64_t encode(const Capabilities &, Filter::Result *result, bool persistent) const override
    {
        return result->append(_value.data(), _value.size(), persistent);
    }

private:
    // A reference, not a copy: the string has to outlive this object, as the locals passed in
    // below do.
    const std::string &_value;
};

const char *const name = "DKIM-Signature";
} // namespace

bool signedByDefault(const Key &name)
{
    for (const char *known : builtin)
        if (name == known) return true;
    return false;
}

void DkimHeader::build(const Capabilities &capabilities, const Object &object, const DkimKey &key,
                       const std::function<bool(const char *, size_t)> &extra, long expiration, bool oversign,
                       const Canonicalization &canonicalization)
{
    // DKIM requires the From field to be signed, so a message without one is refused before any
    // work is done.
    if (object.header.get("from").empty()) throw std::runtime_error("Cannot create DKIM header without a from address");

    // Header lines are canonicalized under fixed line lengths instead of the caller's; the body
    // further down still uses the caller's capabilities unchanged.
    Capabilities written(capabilities.eightbit);
    written.reserved = capabilities.reserved;
    written.lengths = Filter::BufferSize(998, 78);
    CanonicalizedHeader text(written, canonicalization.header);
    // Verifiers match repeated names from the bottom of the header upwards, so the lines are added
    // in that order: of two Resent-To fields, the lower one comes first. `extra` is asked only
    // about names outside the default list.
    for (auto it = object.header.lines.rbegin(); it != object.header.lines.rend(); ++it)
        if (signedByDefault(it->key) || extra(it->key.data, it->key.size)) text.add(*it);

    CanonicalizedBody body(capabilities, object.body, canonicalization.body);
    Algorithm algorithm(key.algorithm().c_str());

    // The signature also covers its own tags, so each tag except b= must be set before the encode
    // call below; one set later would be absent from the signed text and the field.
    DkimSignature signature;
    signature.version("1");
    signature.algorithm(key.algorithm());
    signature.querymethods("dns/txt");
    signature.timestamp(std::to_string(time(nullptr)));
    signature.canonicalization(canonicalization.name().c_str());
    signature.selector(key.selector());
    signature.hash(BodyHash(body, algorithm, 0).text());
    signature.domain(key.domain().ascii());
    // The names are collected before the new signature field is added to `text`, so they describe
    // the message's own fields. `oversign` affects this list, not which lines were added above.
    std::string names;
    Filter::String sink(&names);
    text.fields().encode(Capabilities::utf8(), &sink, false);
    signature.headers(names.data(), names.size(), oversign);
    if (key.report()) signature.report(true);
    // 0 leaves the tag out. Another value is passed on as given and is not added to the timestamp
    // here.
    if (expiration != 0) signature.expiration(std::to_string(expiration));

    std::string tags;
    Filter::String target(&tags);
    signature.encode(Capabilities::utf8(), static_cast<Filter::Result *>(&target), false);
    // Used for the trial layout and the final value alike, since in the simple form a different
    // break before "b=" would invalidate the signature.
    std::string head = tags + ";\r\n b=";

    std::string data = text.text();
    if (canonicalization.header)
    {
        // The simple form is the field exactly as the header will fold it; the fold depends on the length of the
        // b= data only, so a stand-in of that length shows where "b=" will stand.
        size_t length = (static_cast<size_t>(OpenSSL::EVP_PKEY_size(key.key())) + 2) / 3 * 4;
        // The width must equal the one given to the final signature, or the trial field could fold
        // differently from the real one.
        std::string layout = head + PartialSignature::pieces(std::string(length, 'A'), 72);
        Header scratch;
        std::string line = scratch.encode(Key(name), Finished(layout));
        // The signed text must end right after "b=", with the signature itself left out. The
        // search runs from the end because the base64 body hash may contain "b=" too, while the
        // run of "A" behind the tag cannot.
        text.add(line.data(), line.rfind("b=") + 2);
    }
    else
    {
        // The relaxed form reduces a line break and the blanks around it to one space, so "; b="
        // is equivalent to the folded ending in `head` and no trial layout is needed.
        std::string field = std::string(name) + ":" + tags + "; b=";
        text.add(field.data(), field.size());
    }
    // By now the text ends in the unfinished signature field, so this has to stay the last step.
    _value = head + PartialSignature(key, text.text(), 72).text();
}

namespace
{
// A template because the overloads pass different list types, which are handed to DkimHeader
// unchanged.
template <class List>
bool signWith(Object &object, const Capabilities &capabilities, const DkimKey &key, const List &extra, long expiration,
              bool oversign, const Canonicalization &canonicalization)
{
    try
    {
        // Built before the object is touched, so a failure here keeps an earlier signature. The
        // removal must then precede prepend: the new field has the same domain and selector and
        // would be removed with the old one.
        DkimHeader header(capabilities, object, key, extra, expiration, oversign, canonicalization);
        unsign(object, key);
        object.header.prepend(name, Finished(header.value()));
        return true;
    }
    catch (const std::exception &)
    {
        return false;
    }
}
} // namespace

bool sign(Object &object, const Capabilities &capabilities, const DkimKey &key,
          const std::initializer_list<const char *> &extra, long expiration, bool oversign,
          const Canonicalization &canonicalization)
{
    return signWith(object, capabilities, key, extra, expiration, oversign, canonicalization);
}

bool sign(Object &object, const Capabilities &capabilities, const DkimKey &key, const std::vector<std::string> &extra,
          long expiration, bool oversign, const Canonicalization &canonicalization)
{
    return signWith(object, capabilities, key, extra, expiration, oversign, canonicalization);
}

bool sign(Object &object, const Capabilities &capabilities, const DkimKey &key, const std::vector<const char *> &extra,
          long expiration, bool oversign, const Canonicalization &canonicalization)
{
    return signWith(object, capabilities, key, extra, expiration, oversign, canonicalization);
}

bool sign(Object &object, const Capabilities &capabilities, const DkimKey &key, long expiration, bool oversign,
          const Canonicalization &canonicalization)
{
    // The type is spelled out because a bare {} gives the template nothing to deduce `List` from.
    return signWith(object, capabilities, key, std::initializer_list<const char *>{}, expiration, oversign,
                    canonicalization);
}

void unsign(Object &object, const Dns::Hostname &domain, const std::string &selector)
{
    object.header.remove(
        [&](const Line &line)
        {
            if (!(static_cast<const IString &>(line.key) == "dkim-signature")) return false;
            try
            {
                DkimSignature signature(line.value.data, line.value.size, false, false);
                // An incomplete signature stays in the header, as does one that fails to parse;
                // only a clear match is removed.
                if (!signature.complete()) return false;
                Dns::Hostname other(signature.domain().c_str(), false);
                // Both domains are compared in ASCII form, so an internationalised name matches
                // however it was written. A signature of the same domain under another selector is
                // kept.
                return strcasecmp(other.ascii(), domain.ascii()) == 0 &&
                       strcasecmp(signature.selector().c_str(), selector.c_str()) == 0;
            }
            catch (const std::exception &)
            {
                return false;
            }
        });
}

void unsign(Object &object, const DkimKey &key)
{
    unsign(object, key.domain(), key.selector());
}

} // namespace Norvander::Mime
