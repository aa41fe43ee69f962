#pragma once

namespace Norvander::Mime
{

/// The digest that a DKIM algorithm name selects.
class Algorithm
{
public:
    enum Digest
    {
        sha1,
        sha256,
        sha512
    };

    /// rsa-sha1, rsa-sha256 or rsa-sha512 in any case; throws "digest algorithm not set" or
    /// "unsupported digest algorithm".
    explicit Algorithm(const char *name);
    explicit Algorithm(Digest digest) : digest(digest) {}
    virtual ~Algorithm() = default;

    /// The OpenSSL name: "sha1", "sha256" or "sha512".
    const char *name() const;

    Digest digest;
};

} // namespace Norvander::Mime
