#include "mime/verificationcache.h"

#include "mime/algorithm.h"
#include "mime/canonicalizedbody.h"
#include "mime/dkimsignatures.h"
#include "mime/object.h"
#include "openssl/publickey.h"

#include <unordered_map>

namespace Norvander::Mime
{

VerificationCache::VerificationCache(const Object &object, const DkimSignatures *signatures) : object(object)
{
    for (auto line = object.header.lines.rbegin(); line != object.header.lines.rend(); ++line)
        _lines[static_cast<const IString &>(line->key)].push_back(&*line);
    if (signatures == nullptr) return;
    // the lines as they stand now: fields removed or added since the signatures were collected move the others
    std::unordered_map<const char *, size_t> read;
    for (size_t k = 0; k < signatures->signatures.size() && k < signatures->values.size(); ++k)
        read.emplace(signatures->values[k].data, k);
    for (const Line &line : object.header.lines)
    {
        auto found = read.find(line.value.data);
        if (found == read.end() || signatures->values[found->second].size != line.value.size) continue;
        _own.emplace(signatures->signatures[found->second].get(), &line);
    }
}

VerificationCache::~VerificationCache() = default;

const OpenSSL::PublicKey &VerificationCache::key(const std::string &text)
{
    auto found = _keys.find(text);
    if (found != _keys.end()) return *found->second;
    auto key = std::make_unique<OpenSSL::PublicKey>(text);
    return *_keys.emplace(text, std::move(key)).first->second;
}

Capabilities VerificationCache::received()
{
    Capabilities capabilities(true);
    capabilities.lengths = Filter::BufferSize(998, 78);
    return capabilities;
}

const std::vector<const Line *> &VerificationCache::lines(const IString &name) const
{
    static const std::vector<const Line *> none;
    auto found = _lines.find(name);
    return found == _lines.end() ? none : found->second;
}

const Line *VerificationCache::own(const DkimSignature &signature) const
{
    auto found = _own.find(&signature);
    return found == _own.end() ? nullptr : found->second;
}

const std::string &VerificationCache::bodyhash(bool simple, const Algorithm &algorithm, size_t length)
{
    auto key = std::make_tuple(simple, static_cast<int>(algorithm.digest), length);
    auto found = _hashes.find(key);
    if (found != _hashes.end()) return found->second;
    CanonicalizedBody body(received(), object.body, simple);
    return _hashes.emplace(key, BodyHash(body, algorithm, length).text()).first->second;
}

} // namespace Norvander::Mime
