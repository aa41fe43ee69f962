#pragma once
#include "dkim/jsonheaders.h"
#include "foundation/json/value.h"
#include "mime/canonicalization.h"
#include "mime/dkimkey.h"

#include <cstdint>

namespace DKIM
{

/**
 * One signing key that a message record brings along in its "dkim" member:
 * the private key with its domain and selector, and how it signs or seals.
 * Built and thrown away each time the message is sent; the private key itself
 * is read and checked once for all records that carry the same text
 * (PrivateKeys), and a bad one fails the same way every time.
 *
 * The members are read in this order and the first problem throws:
 * "report", "algorithm", then "key", "selector" and "domain" (each a JSON
 * string, or "invalid dkim key in json"), the key itself (which must prove it
 * can sign), "headers", "expire", "protocols", "priority", "oversign" and
 * "canonicalization".
 */
class FromJson
{
public:
    explicit FromJson(const Norvander::JSON::Value &object);
    FromJson(const FromJson &) = delete;
    FromJson &operator=(const FromJson &) = delete;
    virtual ~FromJson() = default;

    Norvander::Mime::DkimKey key;
    JsonHeaders headers;
    /// Seconds since the epoch; 0 for none.
    int64_t expire;
    bool dkim;
    bool arc;
    /// Higher signs first.
    int32_t priority;
    bool oversign;
    Norvander::Mime::Canonicalization canonicalization;
};

} // namespace DKIM
