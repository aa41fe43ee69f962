#pragma once
#include "mime/object.h"

#include <functional>

namespace Norvander::Mail
{

/// A part the editor makes inside a tree; always held as a shared pointer by its parent's body.
class NestedPart : public Mime::Object
{
public:
    /// An empty header and an empty body.
    NestedPart();
    /// A new multipart of that subtype that takes over, in order, every child of `parent` the predicate selects.
    NestedPart(Mime::Object *parent, const char *subtype, const std::function<bool(const Mime::Object &)> &predicate);
    ~NestedPart() override = default;

    /// Takes over the Content-ID, -Type, -Disposition and -Transfer-Encoding that `source` has, removing them there.
    void moveHeaders(Mime::Object &source);
};

/// Copies the four content fields that `source` has into `target`, replacing the values there.
void copyContentFields(const Mime::Object &source, Mime::Object &target);
/// Exchanges the leaf data (bytes and stored encoding) and the children; preambles and epilogues stay.
void swapContents(Mime::Body &one, Mime::Body &other);

} // namespace Norvander::Mail
