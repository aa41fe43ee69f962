/*
 * Rearranges a MIME tree in place: children move by shared pointer under a new multipart, and
 * content fields or body contents pass between existing objects.
 */
#include "mail/nestedpart.h"

#include "mail/multiparttype.h"

#include <utility>

namespace Norvander::Mail
{

namespace
{
// The body of each NestedPart is given this one header's address; it stays empty.
const Mime::Header blank;
const char *const contentFields[] = {"Content-ID", "Content-Type", "Content-Disposition", "Content-Transfer-Encoding"};
} // namespace

void copyContentFields(const Mime::Object &source, Mime::Object &target)
{
    for (const char *name : contentFields)
    {
        const Mime::Value &value = source.header.get(name);
        // A field the source lacks leaves the target's own value alone.
        if (!value.empty()) target.header.set(name, value.string().c_str());
    }
}

void swapContents(Mime::Body &one, Mime::Body &other)
{
    std::swap(one.data, other.data);
    std::swap(one.size, other.size);
    std::swap(one.encoding, other.encoding);
    std::swap(one.parts, other.parts);
    std::swap(one.opaque, other.opaque);
}

NestedPart::NestedPart() : Mime::Object(Mime::Body(&blank, nullptr, 0)) {}

NestedPart::NestedPart(Mime::Object *parent, const char *subtype,
                       const std::function<bool(const Mime::Object &)> &predicate)
    : NestedPart()
{
    header.set(MultipartType(subtype).type);
    body.depth = parent->body.depth + 1;
    parent->body.remove(
        [&](const std::shared_ptr<Mime::Object> &child)
        {
            if (!predicate(*child)) return false;
            // Pushed before true tells the parent to drop it, so a shared pointer is held
            // throughout; the visiting order becomes the new order.
            body.parts.push_back(child);
            return true;
        });
}

void NestedPart::moveHeaders(Mime::Object &source)
{
    copyContentFields(source, *this);
    for (const char *name : contentFields)
        source.header.remove(name);
}

} // namespace Norvander::Mail
