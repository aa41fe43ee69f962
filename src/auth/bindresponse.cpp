#include "auth/bindresponse.h"

#include "auth/bindrequest.h"

namespace Norvander::Auth::Ldap
{

MessageHeader::MessageHeader(std::string_view data)
{
    AsnTag tag(data, Tag::sequence);
    AsnLength length(data.substr(tag.size()));
    const size_t start = tag.size() + length.size();
    AsnInt id(data.substr(start), Tag::integer);
    _id = id.value();
    _offset = start + id.size();
    _total = start + length.length();
}

BindResponse::BindResponse(std::string_view data) : _header(data)
{
    std::string_view operation = data.substr(_header.offset());
    AsnTag tag(operation, Tag::bindResponse);
    AsnLength length(operation.substr(tag.size()));
    _resultCode = AsnInt(operation.substr(tag.size() + length.size()), Tag::enumerated).value();
}

} // namespace Norvander::Auth::Ldap
