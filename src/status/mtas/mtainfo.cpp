/*
 * Builds the unchanging facts of a sending identity. A known or configured host name is kept, an
 * address takes its bracketed literal as name, and the postmaster address always follows from the
 * stored name.
 */
#include "status/mtas/mtainfo.h"

#include <cstring>
#include <string>

namespace Status
{

namespace
{
Norvander::JSON::Value listed(const Norvander::Dns::IpAddress &address)
{
    Norvander::JSON::Value list(fjson_type_array);
    list.append(Norvander::JSON::Value(static_cast<const char *>(DNS::Printable(address))));
    return list;
}

/// An address literal: the only name an identity without a host name can present.
Norvander::Dns::Hostname literal(const Norvander::Dns::IpAddress &address)
{
    std::string text = std::string("[") + static_cast<const char *>(DNS::Printable(address)) + "]";
    return Norvander::Dns::Hostname(text.c_str(), false);
}

// A name that parses as an address becomes its bracketed literal. For ordinary host names the
// parse fails as expected, and only an exception of the second constructor reaches the caller.
Norvander::Dns::Hostname named(const char *name)
{
    try
    {
        return literal(Norvander::Dns::IpAddress(name));
    }
    catch (const std::exception &)
    {
        return Norvander::Dns::Hostname(name, false);
    }
}

Norvander::Mime::Address postmasterOf(const Norvander::Dns::Hostname &host)
{
    static const char local[] = "postmaster";
    Norvander::Mime::LocalPart part(local, sizeof(local) - 1);
    const char *name = host.utf8() != nullptr ? host.utf8() : "";
    // A mail address spells an IPv6 literal with its tag; the host name it presents in EHLO has none.
    if (name[0] == '[' && strchr(name, ':') != nullptr)
    {
        // Skipping one character drops the opening bracket, which the new prefix already holds;
        // the closing one comes along from the name.
        std::string tagged = std::string("[IPv6:") + (name + 1);
        return Norvander::Mime::Address(std::move(part), Norvander::Mime::DomainPart(tagged.data(), tagged.size()));
    }
    return Norvander::Mime::Address(std::move(part), host);
}

} // namespace

// The postmaster is derived from the member, which works because _hostname is declared, and so
// initialized, before _postmaster.
MtaInfo::MtaInfo(const Norvander::Dns::IpAddress &address, Norvander::Dns::Error error)
    : _addresses(listed(address)), _hostname(literal(address)), _postmaster(postmasterOf(_hostname)), _state(error),
      _fixed(false)
{
}

MtaInfo::MtaInfo(const Norvander::Dns::IpAddress &address, Norvander::Dns::Hostname host, bool fixed)
    : _addresses(listed(address)), _hostname(std::move(host)), _postmaster(postmasterOf(_hostname)),
      _state(Norvander::Dns::Error::NoError), _fixed(fixed)
{
}

template <typename Name>
MtaInfo::MtaInfo(const Norvander::Dns::IpAddress &address, Name name, bool fixed) : MtaInfo(address, named(name), fixed)
{
}

// The template's body is visible in this source file only, so other files link against this
// instantiation.
template MtaInfo::MtaInfo(const Norvander::Dns::IpAddress &, const char *, bool);

} // namespace Status
