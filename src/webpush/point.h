#pragma once
#include "webpush/stringresult.h"

namespace Norvander::OpenSSL
{
class Ecdh;
class EcPoint;
} // namespace Norvander::OpenSSL

namespace Norvander::WebPush
{

/// The 65 octets of a P-256 public point in uncompressed form: the form of keys on the wire.
class Point : public StringResult
{
public:
    /// Throws OpenSSL::Exception when the point cannot be written.
    explicit Point(const OpenSSL::EcPoint &point);
    explicit Point(const OpenSSL::Ecdh &key);
};

} // namespace Norvander::WebPush
