#pragma once
#include "foundation/json/value.h"

namespace Norvander::OpenSSL
{
class X509Name;
}

namespace Status
{

/**
 * The JSON object of a certificate's subject or issuer name: "common",
 * "surname", "country", "locality", "state", "organization" and "unit", each
 * only when the name has that attribute (its first entry, in UTF-8; null when
 * it cannot be converted). Built on the SMTP worker with the certificate record.
 */
class X509Name : public Norvander::JSON::Value
{
public:
    explicit X509Name(const Norvander::OpenSSL::X509Name &name);
};

} // namespace Status
