#pragma once
/*
 * Report parts whose body is itself mail text: the fields of a feedback report,
 * a read receipt or a delivery status notification, and the returned copy of the
 * message a report is about. `ExtractedBody` holds the part's decoded body as one
 * contiguous text; `ExtractedMime` parses that text in place as an entity, whose
 * header the field accessors read. Every value handed out is a view into the
 * decoded text, so the object must outlive what is read from it.
 */
#include "foundation/filter/memory.h"
#include "mail/message.h"
#include "mime/object.h"
#include "mime/value.h"

#include <cstddef>
#include <vector>

namespace Norvander::Mail
{

/// The first field of that name (any case), or an empty value.
Mime::Value field(const Mime::Header &header, const char *name);
/// Every field of that name, in header order.
std::vector<Mime::Value> fields(const Mime::Header &header, const char *name);

class ExtractedBody
{
public:
    /// Undoes the part's transfer encoding into memory this object owns.
    explicit ExtractedBody(const Mime::Object *part);
    ExtractedBody(const ExtractedBody &) = delete;
    ExtractedBody &operator=(const ExtractedBody &) = delete;
    virtual ~ExtractedBody() = default;

    const Mime::Object *source() const { return _part; }
    /// The decoded body; null with size 0 when it was empty.
    const char *text() const { return _memory.data(); }
    size_t size() const { return _memory.size(); }

private:
    const Mime::Object *_part;
    Filter::Memory _memory;
};

class ExtractedMime : public ExtractedBody
{
public:
    /// Throws the parser's "Empty header" when the decoded body is empty.
    explicit ExtractedMime(const Mime::Object *part);

    const Mime::Object &entity() const { return _entity; }
    Mime::Object &entity() { return _entity; }

private:
    Mime::Object _entity;
};

/// A read receipt: its fields stay readable only as the parsed header.
class DispositionNotification : private ExtractedMime
{
public:
    explicit DispositionNotification(const Mime::Object *part) : ExtractedMime(part) {}
    const Mime::Header &header() const { return entity().header; }
};

/// The returned copy of a reported message, editable like any other message; for a header-only part its body is
/// empty. It keeps the header it came with: a Message-ID made up here would match no message ever sent.
class OriginalMail : private ExtractedMime, public Message
{
public:
    explicit OriginalMail(const Mime::Object *part) : ExtractedMime(part), Message(&entity(), false) {}
};

} // namespace Norvander::Mail
