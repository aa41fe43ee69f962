#include "dns/exception.h"

namespace Norvander::Dns
{

const char *describe(Error kind)
{
    switch (kind)
    {
    case Error::ServerFailure:
        return "Unable to respond";
    case Error::Timeout:
        return "Request timeout";
    case Error::NxDomain:
        return "Hostname does not exist";
    case Error::NoData:
        return "No records of this type";
    case Error::SystemError:
        return "System Error";
    default:
        return "Unknown Error";
    }
}

namespace
{

struct Rcode
{
    const char *text;
    Error kind;
};

// FORMERR and REFUSED tell of the name server (one that cannot read our queries, or
// no longer serves us), not of the name: like SERVFAIL they are worth asking again.
const Rcode rcodes[] = {
    {"Unknown error: Rcode unknown", Error::Unknown},
    {"rcode 1 (FORMERR): Format Error", Error::ServerFailure},
    {"rcode 2 (SERVFAIL): Server Failure", Error::ServerFailure},
    {"rcode 3 (NXDOMAIN): Non-Existent Domain", Error::NxDomain},
    {"rcode 4 (NOTIMP): Not Implemented", Error::Unknown},
    {"rcode 5 (REFUSED): Query Refused", Error::ServerFailure},
    {"rcode 6 (YXDOMAIN): Name Exists when it should not", Error::Unknown},
    {"rcode 7 (YXRRSET): RR Set Exists when it should not", Error::Unknown},
    {"rcode 8 (NXRRSET): RR Set that should exist does not", Error::Unknown},
    {"rcode 9 (NOTAUTH): Server Not Authoritative for zone", Error::NoData},
    {"rcode 10 (NOTZONE): Name not contained in zone", Error::NoData},
};

const Rcode &lookup(int rcode)
{
    return rcode >= 1 && rcode <= 10 ? rcodes[rcode] : rcodes[0];
}

} // namespace

RcodeException::RcodeException(int rcode) : Exception(lookup(rcode).text, lookup(rcode).kind), _rcode(rcode) {}

bool RcodeException::temporary() const
{
    return type() == Error::ServerFailure;
}

} // namespace Norvander::Dns
