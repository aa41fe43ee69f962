/*
 * Parses an ARC-Message-Signature from text, or makes one by signing a message. Signing collects
 * the canonical header lines and the body hash, fills in the tags, and then signs those lines
 * followed by the new field itself with an empty b=. The b= tag therefore has to be set last,
 * after every tag that it covers. The resulting object is later encoded into the header and is
 * also an input of ArcSealSignature.
 */
#include "mime/arcmessagesignature.h"

#include "foundation/filter/string.h"
#include "mime/algorithm.h"
#include "mime/arcauthenticationinstance.h"
#include "mime/arcsigndata.h"
#include "mime/canonicalizedbody.h"
#include "mime/canonicalizedheader.h"
#include "mime/dkimheader.h"
#include "mime/object.h"
#include "mime/partialsignature.h"

#include <ctime>
#include <stdexcept>
#include <strings.h>

namespace Norvander::Mime
{

// The base class has parsed the tags by the time instanceOf() reads them. A missing or unreadable
// i= thus throws even when strict is false.
ArcMessageSignature::ArcMessageSignature(const char *data, size_t size, bool strict)
    : DkimSignature(data, size, strict, true), instance(instanceOf(*this))
{
    if (strict && !complete()) throw std::runtime_error("header is incomplete");
}

ArcMessageSignature::ArcMessageSignature(const Capabilities &capabilities, ArcSignData &data, long expire,
                                         bool oversign)
    : instance(data.instance)
{
    const Object &object = *data.object;
    const DkimKey &key = *data.key;
    // lines are hashed as the header writes them for this peer, at the line lengths it always uses
    Capabilities written(capabilities.eightbit);
    written.reserved = capabilities.reserved;
    written.lengths = Filter::BufferSize(998, 78);
    CanonicalizedHeader text(written, false);
    // Runs from the bottom line to the top one, the order in which DKIM matches repeated names in
    // h= to fields. With two Received lines, the first "received" in h= would mean the lower one.
    for (auto it = object.header.lines.rbegin(); it != object.header.lines.rend(); ++it)
        if (it->key == "dkim-signature" || signedByDefault(it->key)) text.add(*it);
    CanonicalizedBody body(capabilities, object.body, false);

    set("i", std::to_string(instance));
    algorithm(key.algorithm());
    querymethods("dns/txt");
    canonicalization("relaxed/relaxed");
    timestamp(std::to_string(time(nullptr)));
    selector(key.selector());
    domain(key.domain().ascii());
    std::string names;
    Filter::String sink(&names);
    // The h= list is taken from the lines that were really added to text, so the names and the
    // hashed data cannot drift apart.
    text.fields().encode(Capabilities::utf8(), &sink, false);
    headers(names.data(), names.size(), oversign);
    // Zero means no expiration tag; other values are written as given.
    if (expire != 0) expiration(std::to_string(expire));
    hash(BodyHash(body, Algorithm(key.algorithm().c_str()), 0).text());

    // The field is hashed with its b= tag present but empty, as a verifier sees it after removing
    // the signature value. It has to follow the signed header lines, and bh= must already be set
    // because it is part of this text.
    std::string field = "ARC-Message-Signature:" + str(true) + "; b=";
    text.add(field.data(), field.size());
    set("b", PartialSignature(key, text.text(), 72).text());
}

int32_t ArcMessageSignature::instanceOf(const DkimSignature &signature)
{
    auto found = signature.tags().find("i");
    if (found == signature.tags().end()) throw std::runtime_error("header is incomplete");
    return ArcAuthenticationInstance::number(found->second);
}

bool ArcMessageSignature::complete() const
{
    // Tests presence only: a tag with an empty value still counts. For h= at least one name is
    // needed.
    for (const char *name : {"i", "a", "b", "bh", "d", "s"})
        if (tags().count(name) == 0) return false;
    return !headers().names.empty();
}

Key ArcMessageSignature::key() const
{
    return Key("ARC-Message-Signature");
}

const Value &ArcMessageSignature::original(const Header &header) const
{
    // equal tags mean an equal i=, so the line also parses as an ARC-Message-Signature
    return search(header, true);
}

} // namespace Norvander::Mime
