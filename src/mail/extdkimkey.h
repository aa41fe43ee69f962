#pragma once
#include "mime/canonicalization.h"
#include "mime/dkimkey.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Norvander::Mail
{

/// A DKIM key that travels with a message until it is serialised, with how it signs; identified by domain and selector.
class ExtDkimKey : public Mime::DkimKey
{
public:
    /// The new key object shares the given key's RSA key instead of duplicating it.
    ExtDkimKey(Mime::DkimKey &&key, const std::vector<const char *> &headers, int64_t expire, int32_t priority,
               bool oversign, const Mime::Canonicalization &canonicalization);
    ExtDkimKey(const ExtDkimKey &) = default;
    ~ExtDkimKey() override = default;

    /// Extra header names to sign, in the order given.
    std::vector<std::string> headers;
    /// Handed to the signer unchanged: an absolute time, 0 for none.
    int64_t expire;
    /// Higher signs first.
    int32_t priority;
    bool oversign;
    Mime::Canonicalization canonicalization;
};

/// An ARC sealing key and the authentication service whose Authentication-Results its seal covers.
class ArcKey : public ExtDkimKey
{
public:
    ArcKey(Mime::DkimKey &&key, std::string authservId, int64_t expire, bool oversign);
    ArcKey(const ArcKey &) = default;
    ~ArcKey() override = default;

    std::string authservId;
};

} // namespace Norvander::Mail
