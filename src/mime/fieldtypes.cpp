/*
 * Keeps one process-wide map from field names to the objects that parse and write those fields.
 * The map is created, already filled with the built-in types, by the first call that needs it;
 * adding and removing take its lock exclusively, while lookups share it.
 */
#include "mime/fieldtypes.h"

#include "mime/addressfieldtype.h"
#include "mime/arcmessagesignature.h"
#include "mime/arcsealsignature.h"
#include "mime/arcsignaturetype.h"
#include "mime/authenticationresultstype.h"
#include "mime/dkimsignaturetype.h"

#include <map>
#include <mutex>
#include <shared_mutex>

namespace Norvander::Mime
{

namespace
{
// Names are copied, so a caller may register a name it builds.
struct Less
{
    using is_transparent = void;
    // Comparing through IString makes the order ignore case, so "arc-seal" finds the entry
    // "ARC-Seal".
    static IString view(const std::string &name) { return IString(name.data(), name.size()); }
    bool operator()(const std::string &a, const std::string &b) const { return view(a) < view(b); }
    // The mixed overloads, with is_transparent, let find() and remove() search by an IString
    // without building a std::string.
    bool operator()(const std::string &a, const IString &b) const { return view(a) < b; }
    bool operator()(const IString &a, const std::string &b) const { return a < view(b); }
};

struct Registry
{
    // The address fields belong to this library, so they are known before anything registers.
    Registry()
    {
        for (auto &[name, type] : AddressFieldType::all())
            types.insert_or_assign(name, std::move(type));
        types.insert_or_assign("DKIM-Signature", DkimSignatureType::instance());
        types.insert_or_assign("ARC-Message-Signature", ArcSignatureType<ArcMessageSignature>::instance());
        types.insert_or_assign("ARC-Seal", ArcSignatureType<ArcSealSignature>::instance());
        types.insert_or_assign("Authentication-Results", AuthenticationResultsType::instance(false));
        types.insert_or_assign("ARC-Authentication-Results", AuthenticationResultsType::instance(true));
    }

    std::shared_mutex lock;
    std::map<std::string, std::shared_ptr<const FieldType>, Less> types;
};

Registry &registry()
{
    // Initialised on the first call, once even with several threads, so a registration from
    // another static initialiser finds it ready.
    static Registry instance;
    return instance;
}
} // namespace

void FieldTypes::add(const char *name, std::shared_ptr<const FieldType> type)
{
    Registry &r = registry();
    std::unique_lock guard(r.lock);
    r.types.insert_or_assign(name, std::move(type));
}

void FieldTypes::remove(const char *name)
{
    Registry &r = registry();
    std::unique_lock guard(r.lock);
    auto found = r.types.find(IString(name));
    if (found != r.types.end()) r.types.erase(found);
}

std::shared_ptr<const FieldType> FieldTypes::find(const Key &name)
{
    Registry &r = registry();
    std::shared_lock guard(r.lock);
    auto found = r.types.find(static_cast<const IString &>(name));
    // The pointer is copied while the lock is held, so the type stays alive for the caller even if
    // remove() drops it afterwards.
    return found == r.types.end() ? nullptr : found->second;
}

} // namespace Norvander::Mime
