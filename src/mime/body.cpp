#include "mime/body.h"

#include "mime/capabilities.h"
#include "mime/header.h"
#include "mime/object.h"
#include "mime/translator.h"

#include <algorithm>

namespace Norvander::Mime
{

Body::Body(const Header *header, const char *data, size_t size)
    : String(data, size), header(header), encoding(ContentTransferEncoding::extract(*header))
{
}

void Body::clear()
{
    parts.clear();
    data = nullptr;
    size = 0;
    encoding = ContentTransferEncoding::SevenBit;
}

bool Body::eightbit() const
{
    if (!parts.empty())
        return std::any_of(parts.begin(), parts.end(),
                           [](const std::shared_ptr<Object> &part)
                           { return part->header.eightbit() || part->body.eightbit(); });
    if (encoding.value != ContentTransferEncoding::EightBit && encoding.value != ContentTransferEncoding::Binary)
        return false;
    return std::any_of(data, data + size, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

bool Body::encodable(const Capabilities &capabilities) const
{
    if (capabilities.eightbit) return true;
    if (!parts.empty())
        return std::all_of(parts.begin(), parts.end(),
                           [&](const std::shared_ptr<Object> &part) { return part->encodable(capabilities); });
    return capabilities.compatible(ContentTransferEncoding(*header));
}

uint64_t Body::encode(const Capabilities &, Filter::Result *result, bool persistent) const
{
    Translator translator(encoding, ContentTransferEncoding(*header), result);
    translator.append(data, size, persistent);
    return translator.close();
}

} // namespace Norvander::Mime
