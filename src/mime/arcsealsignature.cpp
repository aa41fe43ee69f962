/*
 * Parses an ARC-Seal, or makes one over the whole chain. Sealing adds the earlier sets, then the
 * new results line, the new message signature and finally the seal itself with an empty b=, and
 * signs that text. ArcSealStatus rebuilds the same sequence when it verifies, so the order here
 * and there must stay the same. The message signature has to be finished before it is passed in.
 */
#include "mime/arcsealsignature.h"

#include "mime/arcmessagesignature.h"
#include "mime/arcsignatures.h"
#include "mime/arcsigndata.h"
#include "mime/canonicalizedheader.h"
#include "mime/dkimkey.h"
#include "mime/object.h"
#include "mime/partialsignature.h"

#include <ctime>
#include <stdexcept>

namespace Norvander::Mime
{

ArcSealSignature::ArcSealSignature(const char *data, size_t size, bool strict)
    : DkimSignature(data, size, strict, true), instance(ArcMessageSignature::instanceOf(*this))
{
    if (strict && !complete()) throw std::runtime_error("header is incomplete");
}

ArcSealSignature::ArcSealSignature(const Capabilities &capabilities, const ArcSignData &data, const Line &results,
                                   const ArcMessageSignature &signature)
    : instance(data.instance)
{
    const DkimKey &key = *data.key;
    set("i", std::to_string(instance));
    algorithm(key.algorithm());
    selector(key.selector());
    domain(key.domain().ascii());
    set("cv", data.cv);
    timestamp(std::to_string(time(nullptr)));

    CanonicalizedHeader text(capabilities, false);
    const Header &header = data.object->header;
    if (instance > 1)
    {
        // Instance is above 1 only when an order exists with that many sets less one, so the
        // pointer is not null here.
        const ArcSealOrder &order = *data.signatures->order;
        // For instance 3 this adds the sets of k = 0 and k = 1, each as results, signature, seal;
        // the new set follows separately because its lines are not in the header yet.
        for (size_t k = 0; k + 1 < static_cast<size_t>(instance); ++k)
            for (int index : {order.results.at(k), order.signatures.at(k), order.seals.at(k)})
                text.add(header.lines.at(static_cast<size_t>(index)));
    }
    // the new fields exactly as the header will write them, so that the seal covers what the next hop reads
    text.add(results);
    // A temporary header does the encoding, which leaves the header of the message untouched until
    // all fields of the set exist.
    Header scratch;
    text.add(Line(scratch.encode(Key("ARC-Message-Signature"), signature)));
    // Every tag but b= must be set by now, since str() writes them into the signed text.
    std::string field = "ARC-Seal:" + str(true) + "; b=";
    text.add(field.data(), field.size());
    set("b", PartialSignature(key, text.text(), 72).text());
}

bool ArcSealSignature::complete() const
{
    // There is no h= to ask for: what a seal covers is fixed by the order of the chain.
    for (const char *name : {"i", "a", "b", "cv", "d", "s"})
        if (tags().count(name) == 0) return false;
    return true;
}

Key ArcSealSignature::key() const
{
    return Key("ARC-Seal");
}

} // namespace Norvander::Mime
