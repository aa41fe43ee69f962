#include "mime/arcsigndata.h"

#include "foundation/filter/string.h"
#include "mime/arcauthenticationresults.h"
#include "mime/arcmessagesignature.h"
#include "mime/arcpublickeys.h"
#include "mime/arcsealsignature.h"
#include "mime/arcsignatures.h"
#include "mime/authenticationresultslist.h"
#include "mime/capabilities.h"
#include "mime/object.h"

#include <algorithm>
#include <stdexcept>

namespace Norvander::Mime
{

ArcSignData::ArcSignData(const Object &object, const ArcSignatures &signatures, const ArcPublicKeys &keys,
                         const DkimKey &key)
    : object(&object), signatures(&signatures), keys(&keys), status(object, signatures, keys),
      instance(signatures.order ? static_cast<int32_t>(signatures.order->results.size()) + 1 : 1), cv(status.status),
      key(&key)
{
}

bool resign(Object &object, const Capabilities &capabilities, const ArcSignatures &signatures,
            const ArcPublicKeys &keys, const DkimKey &key, const AuthenticationResults &results, long expire,
            bool oversign)
{
    try
    {
        ArcSignData data(object, signatures, keys, key);
        if (!signatures.order) throw std::runtime_error(signatures.error);
        std::string text;
        Filter::String sink(&text);
        results.encode(Capabilities::utf8(), &sink, false);
        ArcAuthenticationResults copy(data.instance, AuthenticationResults(text.data(), text.size(), true));
        ArcMessageSignature signature(capabilities, data, expire, oversign);
        ArcSealSignature seal(capabilities, data, copy, signature);

        size_t before = object.header.size();
        object.header.prepend("ARC-Authentication-Results", copy);
        object.header.prepend("ARC-Message-Signature", signature);
        object.header.prepend("ARC-Seal", seal);
        if (object.header.size() == before + 3) return true;
        // a field that could not be written as a line leaves no half set behind
        while (object.header.size() > before)
            object.header.remove(static_cast<size_t>(0));
        return false;
    }
    catch (const std::exception &)
    {
        return false;
    }
}

bool resign(Object &object, const Dns::Context &context, const Capabilities &capabilities, const DkimKey &key,
            const AuthenticationResults &results, long expire, bool oversign)
{
    try
    {
        ArcSignatures signatures(object);
        ArcPublicKeys keys(context, signatures);
        return resign(object, capabilities, signatures, keys, key, results, expire, oversign);
    }
    catch (const std::exception &)
    {
        return false;
    }
}

namespace
{
/// Our own findings: the parsed Authentication-Results fields of that service, in header order.
AuthenticationResultsList own(const Object &object, const std::string &authservid)
{
    AuthenticationResultsList list;
    for (const Line &line : object.header.lines)
    {
        if (!(static_cast<const IString &>(line.key) == "authentication-results")) continue;
        try
        {
            AuthenticationResults results(line.value.data, line.value.size, true);
            if (results.authservid == authservid) list.items.push_back(std::move(results));
        }
        catch (const std::exception &)
        {
            // a field that does not parse is nobody's findings
        }
    }
    return list;
}
} // namespace

bool resign(Object &object, const Dns::Context &context, const Capabilities &capabilities, const DkimKey &key,
            const std::string &authservid, long expire, bool oversign)
{
    AuthenticationResultsList list = own(object, authservid);
    if (list.items.empty()) return false;
    return resign(object, context, capabilities, key, list.items.front(), expire, oversign);
}

bool resign(Object &object, const Capabilities &capabilities, const DkimKey &key, const std::string &authservid,
            long expire, bool oversign)
{
    AuthenticationResultsList list = own(object, authservid);
    if (list.items.empty()) return false;
    ArcSignatures signatures(object);
    // a chain's verdict needs its keys, which only a DNS context can fetch: better no seal than a wrong cv=
    if (!signatures.order || !signatures.order->results.empty()) return false;
    return resign(object, capabilities, signatures, ArcPublicKeys(), key, list.items.front(), expire, oversign);
}

void unresign(Object &object, const std::vector<std::string> &authservids)
{
    std::vector<size_t> indices;
    try
    {
        ArcSealOrder order(object.header);
        for (size_t k = order.results.size(); k-- > 0;)
        {
            const Line &line = object.header.lines[static_cast<size_t>(order.results[k])];
            ArcAuthenticationResults results(line.value.data, line.value.size);
            if (std::find(authservids.begin(), authservids.end(), results.authservid) == authservids.end()) break;
            for (int index : {order.results[k], order.signatures[k], order.seals[k]})
                indices.push_back(static_cast<size_t>(index));
        }
    }
    catch (const std::exception &)
    {
        // a chain without order, or a set whose results do not parse, ends the removal before it starts
        indices.clear();
    }
    std::sort(indices.rbegin(), indices.rend());
    for (size_t index : indices)
        object.header.remove(index);
}

} // namespace Norvander::Mime
