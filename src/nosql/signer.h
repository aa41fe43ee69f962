#pragma once
#include <string>
#include <utility>
#include <vector>

namespace Norvander::NoSql::Detail
{

/**
 * AWS Signature Version 4 of one request, for the S3 engine: the canonical request
 * over the given headers, the string to sign over its scope, and the key derived
 * from the secret through the date, the region and the service.
 */
class Signer
{
public:
    Signer(std::string key, std::string secret, std::string region, std::string service = "s3")
        : _key(std::move(key)), _secret(std::move(secret)), _region(std::move(region)), _service(std::move(service))
    {
    }

    /**
     * The Authorization header's value. `path` is the URI as sent (already encoded),
     * `query` the canonical query (may be empty), `headers` lower-case names with their
     * values, all of them signed; `date` is the x-amz-date value ("20130524T000000Z").
     */
    std::string authorization(const std::string &method, const std::string &path, const std::string &query,
                              std::vector<std::pair<std::string, std::string>> headers, const std::string &payloadHash,
                              const std::string &date) const;

    /// The x-amz-date text of a time.
    static std::string date(long seconds);
    /// The key with every byte but the unreserved ones (and "/" when `slash`) as %XX.
    static std::string encode(const std::string &key, bool slash);

private:
    std::string _key;
    std::string _secret;
    std::string _region;
    std::string _service;
};

/// HMAC-SHA256 of the data under the key, as raw bytes.
std::string hmacSha256(const std::string &key, const std::string &data);

} // namespace Norvander::NoSql::Detail
