#include "email/dsn.h"

#include "config/dsn.h"
#include "email/jsonaddress.h"
#include "email/routingkeys.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace Email
{

namespace
{
/// Null when absent or null; the text points into the member, which the kept object owns.
const char *text(const Norvander::JSON::Value &dsn, const char *name)
{
    if (dsn.type() != fjson_type_object || !dsn.contains(name)) return nullptr;
    return dsn.get(name).c_str();
}

int parse(const char *notify)
{
    static const struct
    {
        const char *word;
        int flag;
    } words[] = {{"SUCCESS", Dsn::Success}, {"FAILURE", Dsn::Failure}, {"DELAY", Dsn::Delay}};
    int flags = 0;
    for (const char *piece = notify; piece != nullptr;)
    {
        const char *comma = strchr(piece, ',');
        size_t length = comma == nullptr ? strlen(piece) : static_cast<size_t>(comma - piece);
        // Only leading blanks are forgiven: "SUCCESS ," names no flag.
        while (length > 0 && isspace(static_cast<unsigned char>(*piece)))
        {
            ++piece;
            --length;
        }
        for (const auto &word : words)
            if (length == strlen(word.word) && strncasecmp(piece, word.word, length) == 0) flags |= word.flag;
        piece = comma == nullptr ? nullptr : comma + 1;
    }
    return flags;
}
} // namespace

Dsn::Dsn(const JsonAddress &envelope, const Norvander::JSON::Value &dsn, const RoutingKeys &keys,
         const Config::Dsn &defaults)
    : json(dsn)
{
    notify = text(json, "notify");
    orcpt = text(json, "orcpt");
    ret = text(json, "ret");
    envid = text(json, "envid");
    if (notify == nullptr) notify = defaults.notify().c_str();
    if (ret == nullptr) ret = defaults.ret().c_str();
    if (orcpt != nullptr)
    {
        const char *semicolon = strrchr(orcpt, ';');
        if (semicolon != nullptr) orcpt = semicolon + 1;
    }
    headersOnly = strcmp(ret, "HDRS") == 0;
    if (envelope.valid() && keys.dsn() != nullptr) flags = parse(notify);
}

} // namespace Email
