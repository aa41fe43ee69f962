/*
 * Turns the ARC fields of a message into a parsed chain, or into one error text that says why
 * there is none. The steps build on each other: ordering the sets, parsing the newest message
 * signature, parsing all seals, then checking cv=, domain and selector of each hop. The first
 * problem ends the work, and what was parsed before it stays in place. Callers therefore have to
 * look at error before they use signature or seals.
 */
#include "mime/arcsignatures.h"

#include "mime/object.h"

#include <strings.h>

namespace Norvander::Mime
{

ArcSignatures::ArcSignatures(const Object &object)
{
    try
    {
        order = std::make_unique<ArcSealOrder>(object.header);
    }
    catch (const std::runtime_error &failure)
    {
        error = std::string("Could not determine ordering: ") + failure.what();
        return;
    }
    // A message without ARC fields is no error: order exists but is empty, and signature keeps
    // instance 0.
    if (order->seals.empty()) return;
    if (!parseSignature() || !parseChain()) return;
    // Goes from the newest seal to the oldest, so the error names the highest hop that is wrong.
    // With cv values none, pass, fail it reports hop[3].
    for (size_t p = seals.size(); p-- > 0;)
    {
        const ArcSealSignature &seal = seals[p];
        std::string hop = "Invalid arc-seal hop[" + std::to_string(p + 1) + "]: ";
        // The first hop has no chain before it to judge and must say none; each later one must say
        // pass.
        const char *expected = p == 0 ? "none" : "pass";
        if (seal.tags().count("cv") == 0 || strcasecmp(seal.cv().c_str(), expected) != 0)
        {
            error = hop + "invalid cv";
            return;
        }
        if (seal.domain().empty() || seal.selector().empty())
        {
            error = hop + "Domain or selector not set in signature";
            return;
        }
    }
}

bool ArcSignatures::parseSignature()
{
    // The last element belongs to the highest instance, and a successful ArcSealOrder leaves no -1
    // in it.
    const Line &line = order->header->lines[static_cast<size_t>(order->signatures.back())];
    try
    {
        signature = ArcMessageSignature(line.value.data, line.value.size, true);
        return true;
    }
    catch (const std::runtime_error &failure)
    {
        error = std::string("Message signature invalid: ") + failure.what();
        return false;
    }
}

bool ArcSignatures::parseChain()
{
    for (size_t k = 0; k < order->seals.size(); ++k)
    {
        const Line &line = order->header->lines[static_cast<size_t>(order->seals[k])];
        try
        {
            // Parsed in instance order, so seals[k] matches order->seals[k]. If element k fails,
            // the k seals before it remain.
            seals.emplace_back(line.value.data, line.value.size, true);
        }
        catch (const std::runtime_error &failure)
        {
            error = "Chain signature [" + std::to_string(k + 1) + "] invalid: " + failure.what();
            return false;
        }
    }
    return true;
}

} // namespace Norvander::Mime
