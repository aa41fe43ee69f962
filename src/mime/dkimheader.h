#pragma once
#include "mime/canonicalization.h"
#include "mime/capabilities.h"
#include "mime/dkimkey.h"
#include "mime/key.h"

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <strings.h>
#include <vector>

namespace Norvander::Mime
{

class Object;

/// The fields that DKIM and ARC signatures cover without being asked (From, Subject, the List- fields, ...).
bool signedByDefault(const Key &name);

/// The caller's additional names of fields to sign; read only during the call.
template <class List> class ExtraHeaders
{
public:
    explicit ExtraHeaders(const List &list) : _list(&list) {}
    virtual ~ExtraHeaders() = default;

    /// Whether the name (any case, equal length) is one of the extra names.
    bool contains(const char *name, size_t size) const
    {
        for (const auto &extra : *_list)
            if (length(extra) == size && strncasecmp(text(extra), name, size) == 0) return true;
        return false;
    }

private:
    static size_t length(const std::string &name) { return name.size(); }
    static size_t length(const char *name) { return name == nullptr ? 0 : strlen(name); }
    static const char *text(const std::string &name) { return name.data(); }
    static const char *text(const char *name) { return name; }

    const List *_list;
};

/// The finished value of a new DKIM-Signature field (everything after "DKIM-Signature: "); throws on failure.
class DkimHeader
{
public:
    template <class List>
    DkimHeader(const Capabilities &capabilities, const Object &object, const DkimKey &key, const List &extra,
               long expiration, bool oversign, const Canonicalization &canonicalization)
    {
        ExtraHeaders<List> names(extra);
        build(
            capabilities, object, key, [&](const char *name, size_t size) { return names.contains(name, size); },
            expiration, oversign, canonicalization);
    }
    virtual ~DkimHeader() = default;

    const std::string &value() const { return _value; }

private:
    void build(const Capabilities &capabilities, const Object &object, const DkimKey &key,
               const std::function<bool(const char *, size_t)> &extra, long expiration, bool oversign,
               const Canonicalization &canonicalization);

    std::string _value;
};

/// Signs the object with the key: the new field goes on top, an older one of the key's domain and selector is
/// removed. False, and the object unchanged, when the field cannot be built (no From, a failing key).
bool sign(Object &object, const Capabilities &capabilities, const DkimKey &key,
          const std::initializer_list<const char *> &extra, long expiration, bool oversign,
          const Canonicalization &canonicalization);
bool sign(Object &object, const Capabilities &capabilities, const DkimKey &key, const std::vector<std::string> &extra,
          long expiration, bool oversign, const Canonicalization &canonicalization);
bool sign(Object &object, const Capabilities &capabilities, const DkimKey &key, const std::vector<const char *> &extra,
          long expiration, bool oversign, const Canonicalization &canonicalization);
bool sign(Object &object, const Capabilities &capabilities, const DkimKey &key, long expiration, bool oversign,
          const Canonicalization &canonicalization);

/// Removes every readable DKIM-Signature field of that domain and selector; unreadable ones stay.
void unsign(Object &object, const Dns::Hostname &domain, const std::string &selector);
void unsign(Object &object, const DkimKey &key);

} // namespace Norvander::Mime
