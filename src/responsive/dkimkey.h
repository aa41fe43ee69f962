#pragma once
#include "foundation/json/value.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Norvander::Mime
{
class DkimKey;
}

namespace Norvander::Responsive
{

/// One entry of a document's "dkim": a signing key with its extra headers, expiry and priority.
class DkimKey
{
public:
    /// Never throws: an entry that cannot be used keeps no key (and fails the message later).
    explicit DkimKey(const JSON::Value &entry);
    virtual ~DkimKey() = default;

    /// Null for an unusable entry.
    const std::shared_ptr<const Mime::DkimKey> &key() const { return _key; }
    /// Point into `headers()`, valid as long as this entry or a copy of it.
    const std::vector<const char *> &names() const { return _names; }
    const JSON::Value &headers() const { return _headers; }
    /// Seconds since 1970 (UTC); 0 for none.
    int64_t expire() const { return _expire; }
    int32_t priority() const { return _priority; }

private:
    std::shared_ptr<const Mime::DkimKey> _key;
    JSON::Value _headers;
    std::vector<const char *> _names;
    int64_t _expire = 0;
    int32_t _priority = 0;
};

class DkimKeys
{
public:
    /// An object gives one entry, an array one per element, anything else none.
    explicit DkimKeys(const JSON::Value &value);
    virtual ~DkimKeys() = default;

    const std::vector<DkimKey> &list() const { return _list; }

private:
    std::vector<DkimKey> _list;
};

} // namespace Norvander::Responsive
