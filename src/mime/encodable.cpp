/*
 * Narrows the column-aware writers step by step to the plain one, so a type need implement just
 * that.
 */
#include "mime/encodable.h"

#include "foundation/filter/string.h"
#include "foundation/filter/wordwrap.h"
#include "mime/capabilities.h"
#include "mime/tostring.h"

namespace Norvander::Mime
{

uint64_t Encodable::encode(const Capabilities &capabilities, Filter::LineLength *result, bool persistent) const
{
    // The cast selects the Result overload; without it this method would call itself endlessly.
    return encode(capabilities, static_cast<Filter::Result *>(result), persistent);
}

uint64_t Encodable::encode(const Capabilities &capabilities, Filter::WordWrap *result, bool persistent) const
{
    return encode(capabilities, static_cast<Filter::LineLength *>(result), persistent);
}

std::string Encodable::str(bool utf8) const
{
    ToString holder;
    Filter::String result(&holder.text);
    encode(utf8 ? Capabilities::utf8() : Capabilities::standard(), &result, true);
    return std::move(holder.text);
}

} // namespace Norvander::Mime
