#include "mail/extdkimkey.h"

#include <utility>

namespace Norvander::Mail
{

// DkimKey's copy makes a new key object over the same RSA key, which is what a moved-in key should become here.
ExtDkimKey::ExtDkimKey(Mime::DkimKey &&key, const std::vector<const char *> &headers, int64_t expire, int32_t priority,
                       bool oversign, const Mime::Canonicalization &canonicalization)
    : Mime::DkimKey(key), expire(expire), priority(priority), oversign(oversign), canonicalization(canonicalization)
{
    for (const char *name : headers)
        if (name != nullptr && *name != '\0') this->headers.emplace_back(name);
}

// Sealing always canonicalises relaxed; the canonicalisation a seal key carries is never read.
ArcKey::ArcKey(Mime::DkimKey &&key, std::string authservId, int64_t expire, bool oversign)
    : ExtDkimKey(std::move(key), {}, expire, 0, oversign, Mime::Canonicalization(false, false)),
      authservId(std::move(authservId))
{
}

} // namespace Norvander::Mail
