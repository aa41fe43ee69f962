#include "auth/bindresponse.h"

#include "auth/bindrequest.h"

#include <stdexcept>

namespace Norvander::Auth::Ldap
{

namespace
{

/// Bytes read past the element around them belong to no field of it, whatever they hold.
void within(size_t end, size_t enclosing)
{
    if (end > enclosing) throw std::runtime_error("element longer than the one around it");
}

} // namespace

MessageHeader::MessageHeader(std::string_view data)
{
    AsnTag tag(data, Tag::sequence);
    AsnLength length(data.substr(tag.size()));
    const size_t start = tag.size() + length.size();
    AsnInt id(data.substr(start), Tag::integer);
    _id = id.value();
    _offset = start + id.size();
    _total = start + length.length();
    within(_offset, _total);
}

BindResponse::BindResponse(std::string_view data) : _header(data)
{
    std::string_view operation = data.substr(_header.offset());
    AsnTag tag(operation, Tag::bindResponse);
    AsnLength length(operation.substr(tag.size()));
    const size_t start = tag.size() + length.size();
    within(_header.offset() + start + length.length(), _header.total());
    AsnInt code(operation.substr(start), Tag::enumerated);
    within(code.size(), length.length());
    _resultCode = code.value();
}

} // namespace Norvander::Auth::Ldap
