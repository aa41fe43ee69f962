#include "mime/arcsigndata.h"

#include "foundation/filter/string.h"
#include "mime/arcauthenticationresults.h"
#include "mime/arcmessagesignature.h"
#include "mime/arcpublickeys.h"
#include "mime/arcsealsignature.h"
#include "mime/arcsignatures.h"
#include "mime/authenticationresultslist.h"
#include "mime/capabilities.h"
#include "mime/mess.h"
#include "mime/object.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <strings.h>

namespace Norvander::Mime
{

ArcSignData::ArcSignData(const Object &object, const ArcSignatures &signatures, const ArcPublicKeys &keys,
                         const DkimKey &key)
    : object(&object), signatures(&signatures), keys(&keys), status(object, signatures, keys),
      instance(signatures.order ? static_cast<int32_t>(signatures.order->results.size()) + 1 : 1), cv(status.status),
      key(&key)
{
}

namespace
{

/// A hop that found the chain failed has ended it: nobody seals on top of it (RFC 8617 section 5.1, step 1).
bool ended(const ArcSignatures &signatures)
{
    if (!signatures.order || signatures.order->seals.empty()) return false;
    const Line &line = signatures.order->header->lines.at(static_cast<size_t>(signatures.order->seals.back()));
    return strcasecmp(ArcSealSignature(line.value.data, line.value.size, true).cv().c_str(), "fail") == 0;
}

/// Makes the whole ARC-Authentication-Results line of the new set, kept by the header, for its instance.
using ResultsLine = std::function<const char *(int32_t instance)>;

bool add(Object &object, const Capabilities &capabilities, const ArcSignatures &signatures, const ArcPublicKeys &keys,
         const DkimKey &key, const ResultsLine &results, long expire, bool oversign)
{
    try
    {
        if (ended(signatures)) return false;
        // a chain of the most sets there may be takes no further one: the next hop would fail it
        if (signatures.order && signatures.order->results.size() >= static_cast<size_t>(ArcSealOrder::maximum))
            return false;
        ArcSignData data(object, signatures, keys, key);
        if (!signatures.order) throw std::runtime_error(signatures.error);
        Line copy(results(data.instance));
        // what the next hop reads must be the field it claims to be
        ArcAuthenticationResults(copy.value.data, copy.value.size);
        ArcMessageSignature signature(capabilities, data, expire, oversign);
        ArcSealSignature seal(capabilities, data, copy, signature);

        size_t before = object.header.size();
        object.header.lines.insert(object.header.lines.begin(), copy);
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

/// The chain of the message with its keys fetched by blocking lookups; none are fetched for a chain that has ended.
bool add(Object &object, const Dns::Context &context, const Capabilities &capabilities, const DkimKey &key,
         const ResultsLine &results, long expire, bool oversign)
{
    try
    {
        ArcSignatures signatures(object);
        if (ended(signatures)) return false;
        ArcPublicKeys keys(context, signatures);
        return add(object, capabilities, signatures, keys, key, results, expire, oversign);
    }
    catch (const std::exception &)
    {
        return false;
    }
}

/// The results written as a structured field, parsed again so that they are written as they will read.
ResultsLine structured(Object &object, const AuthenticationResults &results)
{
    return [&object, &results](int32_t instance)
    {
        std::string text;
        Filter::String sink(&text);
        results.encode(Capabilities::utf8(), &sink, false);
        ArcAuthenticationResults copy(instance, AuthenticationResults(text.data(), text.size(), true));
        return object.header.encode(Key("ARC-Authentication-Results"), copy);
    };
}

std::string_view trimmed(std::string_view text)
{
    const char *blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) + 1 - first);
}

/// Our own findings: the Authentication-Results fields of that service, in header order.
AuthenticationResultsList own(const Object &object, const std::string &authservid)
{
    AuthenticationResultsList list;
    for (const Line &line : object.header.lines)
    {
        if (!(static_cast<const IString &>(line.key) == "authentication-results")) continue;
        try
        {
            AuthenticationResults results(line.value.data, line.value.size, true);
            if (results.authservid != authservid) continue;
            list.items.push_back(std::move(results));
            list.values.push_back(line.value);
        }
        catch (const std::exception &)
        {
            // a field that does not parse is nobody's findings
        }
    }
    return list;
}

/**
 * A set carries one results field, so all of ours go into it (as RFC 8617's examples and other sealers do): the first
 * field that found anything as it came, then the entries of each further one, after a fold. Comments and layout stay
 * as the fields had them; a field with "none" adds nothing.
 */
ResultsLine merged(Object &object, const AuthenticationResultsList &list)
{
    std::string text;
    for (size_t k = 0; k < list.items.size(); ++k)
    {
        if (list.items[k].items.empty()) continue;
        std::string_view value = trimmed(std::string_view(list.values[k].data, list.values[k].size));
        if (text.empty())
        {
            text = value;
            continue;
        }
        // past the service identifier and its version, at the semicolon of the first entry
        size_t entries = Mess(value.data(), value.size(), ";").size;
        if (entries < value.size()) text.append(";\r\n ").append(trimmed(value.substr(entries + 1)));
    }
    if (text.empty()) text = trimmed(std::string_view(list.values.front().data, list.values.front().size));
    // a message read with bare line feeds keeps them in its folds, where ours have CR LF: the new line has CR LF only
    std::string folded;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) folded.push_back('\r');
        folded.push_back(text[i]);
    }
    return [&object, folded](int32_t instance)
    {
        std::string line = "ARC-Authentication-Results: i=" + std::to_string(instance) + "; " + folded + "\r\n";
        return object.header.preserve(line.data(), line.size());
    };
}

} // namespace

bool resign(Object &object, const Capabilities &capabilities, const ArcSignatures &signatures,
            const ArcPublicKeys &keys, const DkimKey &key, const AuthenticationResults &results, long expire,
            bool oversign)
{
    return add(object, capabilities, signatures, keys, key, structured(object, results), expire, oversign);
}

bool resign(Object &object, const Dns::Context &context, const Capabilities &capabilities, const DkimKey &key,
            const AuthenticationResults &results, long expire, bool oversign)
{
    return add(object, context, capabilities, key, structured(object, results), expire, oversign);
}

bool resign(Object &object, const Dns::Context &context, const Capabilities &capabilities, const DkimKey &key,
            const std::string &authservid, long expire, bool oversign)
{
    AuthenticationResultsList list = own(object, authservid);
    if (list.items.empty()) return false;
    return add(object, context, capabilities, key, merged(object, list), expire, oversign);
}

bool resign(Object &object, const Capabilities &capabilities, const DkimKey &key, const std::string &authservid,
            long expire, bool oversign)
{
    AuthenticationResultsList list = own(object, authservid);
    if (list.items.empty()) return false;
    ArcSignatures signatures(object);
    // a chain's verdict needs its keys, which only a DNS context can fetch: better no seal than a wrong cv=
    if (!signatures.order || !signatures.order->results.empty()) return false;
    return add(object, capabilities, signatures, ArcPublicKeys(), key, merged(object, list), expire, oversign);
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
