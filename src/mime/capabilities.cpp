/*
 * Provides two shared capability sets and decides whether a transfer encoding suits a peer.
 */
#include "mime/capabilities.h"

#include "mime/contenttransferencoding.h"

namespace Norvander::Mime
{

const Capabilities &Capabilities::standard()
{
    static const Capabilities instance(false);
    return instance;
}

const Capabilities &Capabilities::utf8()
{
    static const Capabilities instance(true);
    return instance;
}

bool Capabilities::compatible(const ContentTransferEncoding &encoding) const
{
    if (eightbit) return true;
    switch (encoding.value)
    {
    case ContentTransferEncoding::QuotedPrintable:
    case ContentTransferEncoding::Base64:
    case ContentTransferEncoding::SevenBit:
        return true;
    // Since accepted encodings are listed by name, a value added later is refused to a 7-bit peer
    // until it is listed too.
    default:
        return false;
    }
}

} // namespace Norvander::Mime
