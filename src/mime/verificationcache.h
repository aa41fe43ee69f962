#pragma once
#include "mime/capabilities.h"
#include "mime/istring.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace Norvander::OpenSSL
{
class PublicKey;
}

namespace Norvander::Mime
{

class Algorithm;
class DkimSignature;
class DkimSignatures;
class Line;
class Object;

/**
 * What the signatures of one message share while they are verified, so that one signature costs the same however
 * many fields the header holds: the header's lines by name, the line each collected signature was read from, the
 * body hashes made so far (one per body canonicalisation, digest and length) and the public keys read from key
 * records (one per p= text). Points into the object and the
 * signatures, which must outlive it and stay unchanged; used on one thread.
 */
class VerificationCache
{
public:
    /// Indexes the header as it stands; the signatures may have been collected before fields were removed or added.
    explicit VerificationCache(const Object &object, const DkimSignatures *signatures = nullptr);
    VerificationCache(const VerificationCache &) = delete;
    VerificationCache &operator=(const VerificationCache &) = delete;
    virtual ~VerificationCache();

    /// The lines of a name from the bottom of the header up; empty when there is none.
    const std::vector<const Line *> &lines(const IString &name) const;
    /// The line a collected signature was read from; null for any other signature.
    const Line *own(const DkimSignature &signature) const;
    /// The base64 body hash; `simple` for simple body canonicalisation, `length` 0 for the whole canonical body.
    const std::string &bodyhash(bool simple, const Algorithm &algorithm, size_t length);

    /// The key a record's p= text holds, read once; throws as `OpenSSL::PublicKey` does for one that does not read.
    const OpenSSL::PublicKey &key(const std::string &text);

    /// The capabilities under which received lines are written as they came.
    static Capabilities received();

    const Object &object;

private:
    std::map<IString, std::vector<const Line *>> _lines;
    std::map<const DkimSignature *, const Line *> _own;
    std::map<std::tuple<bool, int, size_t>, std::string> _hashes;
    std::map<std::string, std::unique_ptr<OpenSSL::PublicKey>> _keys;
};

} // namespace Norvander::Mime
