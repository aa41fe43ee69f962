#include "dkim/fromjson.h"

#include "dkim/privatekeys.h"
#include "dns/hostname.h"
#include "foundation/logging/log.h"
#include "foundation/toolbox/datetime.h"
#include "global/log.h"

#include <stdexcept>
#include <string>
#include <strings.h>

namespace DKIM
{

namespace
{
/// A string as it is, another value as its JSON text, null as no text.
const char *text(const Norvander::JSON::Value &value)
{
    return value.c_str();
}

const char *required(const Norvander::JSON::Value &object, const char *name)
{
    Norvander::JSON::Value member = object[name];
    if (member.type() != fjson_type_string) throw std::runtime_error("invalid dkim key in json");
    return member.c_str();
}

Norvander::Mime::DkimKey key(const Norvander::JSON::Value &object)
{
    bool report = object["report"].boolean();
    // the handles keep the texts alive until the key is made
    Norvander::JSON::Value algorithm = object["algorithm"];
    const char *privatekey = required(object, "key");
    const char *selector = required(object, "selector");
    Norvander::Dns::Hostname domain(required(object, "domain"));
    const std::string signing = Norvander::Mime::DkimKey::normalised(text(algorithm));
    const std::string named = domain.utf8() != nullptr ? domain.utf8() : "";
    bool read = false;
    try
    {
        auto proven = PrivateKeys::shared().get(privatekey, signing, &read);
        // once per distinct key while it stays kept: many of these tell that records bring more keys than are kept
        if (read)
            Norvander::Logging::Proxy(Global::log, Norvander::Logging::info)
                << "DKIM key of a record read for " << named;
        return Norvander::Mime::DkimKey(std::move(domain), selector, *proven, signing.c_str(), report);
    }
    catch (const std::exception &error)
    {
        // the messages go out without this key's signature: the sender should know, once
        if (read)
            Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning)
                << "Error for DKIM key of a record for " << named << ": " << error.what();
        throw;
    }
}

int64_t expire(const Norvander::JSON::Value &value)
{
    switch (value.type())
    {
    case fjson_type_null:
        return 0;
    case fjson_type_int:
        return value.numeric();
    default:
        // a text in none of the date forms is the present
        return static_cast<int64_t>(Norvander::Toolbox::DateTime(text(value)).time());
    }
}

bool protocol(const Norvander::JSON::Value &protocols, const char *name)
{
    if (protocols.type() != fjson_type_array) return false;
    size_t size = protocols.size();
    for (size_t index = 0; index < size; ++index)
    {
        const char *word = text(protocols.get(static_cast<int>(index)));
        if (word != nullptr && strcasecmp(word, name) == 0) return true;
    }
    return false;
}

Norvander::Mime::Canonicalization canonicalization(const Norvander::JSON::Value &object)
{
    if (!object.contains("canonicalization")) return Norvander::Mime::Canonicalization(false, true);
    return Norvander::Mime::Canonicalization(text(object["canonicalization"]));
}
} // namespace

FromJson::FromJson(const Norvander::JSON::Value &object)
    : key(DKIM::key(object)), headers(object["headers"]), expire(DKIM::expire(object["expire"])),
      dkim(protocol(object["protocols"], "dkim")), arc(protocol(object["protocols"], "arc")),
      priority(static_cast<int32_t>(object["priority"].numeric())), oversign(object["oversign"].boolean()),
      canonicalization(DKIM::canonicalization(object))
{
    if (!dkim && !arc) dkim = true;
}

} // namespace DKIM
