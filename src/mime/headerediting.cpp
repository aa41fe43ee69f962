// The editing operations of Header: lines added or changed from structured fields and from text.
#include "foundation/filter/combinecalls.h"
#include "foundation/filter/linetracker.h"
#include "foundation/filter/memory.h"
#include "foundation/filter/mimeheaderdecode.h"
#include "foundation/filter/mimeheaderencode.h"
#include "foundation/filter/newlineconverter.h"
#include "foundation/filter/wordwrap.h"
#include "mime/authenticationresults.h"
#include "mime/capabilities.h"
#include "mime/contentdisposition.h"
#include "mime/contentid.h"
#include "mime/contenttransferencoding.h"
#include "mime/contenttype.h"
#include "mime/datetime.h"
#include "mime/fieldtypes.h"
#include "mime/header.h"
#include "mime/mailbox.h"
#include "mime/mailboxes.h"
#include "mime/targets.h"

#include <cstring>
#include <memory>
#include <strings.h>

namespace Norvander::Mime
{

namespace
{
/// A field of a library above this one, registered by name, written from the text it parsed.
class Registered : public HeaderField
{
public:
    // Validating here means that an object exists only for text that parsed; a throw makes typed()
    // return null. The text is viewed, not copied, and must outlive the object.
    Registered(std::shared_ptr<const FieldType> type, const char *data, size_t size)
        : _type(std::move(type)), _data(data), _size(size)
    {
        _type->validate(data, size);
    }

    using Encodable::encode;
    uint64_t encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const override
    {
        // The registered type writes only to a LineLength, so a plain result is wrapped in a
        // tracker and handed to the overload below.
        Filter::LineTracker tracker(result, Filter::BufferSize(0, 0));
        return encode(capabilities, &tracker, persistent);
    }
    uint64_t encode(const Capabilities &capabilities, Filter::LineLength *result, bool persistent) const override
    {
        return _type->encode(capabilities, result, _data, _size, persistent);
    }
    // Header::encode() asks this to choose between the standard and the UTF-8 capabilities:
    // without eight-bit support, a single byte of 0x80 or above gives false.
    bool encodable(const Capabilities &capabilities) const override
    {
        if (capabilities.eightbit) return true;
        for (size_t i = 0; i < _size; ++i)
            if (static_cast<unsigned char>(_data[i]) >= 0x80) return false;
        return true;
    }

private:
    std::shared_ptr<const FieldType> _type;
    const char *_data;
    size_t _size;
};

/// The typed field that the name calls for, parsed from the text; null when the name has none or it does not parse.
std::unique_ptr<HeaderField> typed(const Key &name, const char *text)
{
    // The text must not be null. Both set() forms for text check that before they come here.
    size_t size = strlen(text);
    try
    {
        if (name == "content-id") return std::make_unique<ContentID>(text, size);
        if (name == "content-type") return std::make_unique<ContentType>(text, size, true);
        if (name == "content-disposition") return std::make_unique<ContentDisposition>(text, size);
        if (name == "content-transfer-encoding")
            return std::make_unique<ContentTransferEncoding>(ContentTransferEncoding::parse(text, size));
        if (name.matches({"from", "resent-from"})) return std::make_unique<Mailboxes>(text, size, true);
        if (name.containsTargets()) return std::make_unique<Targets>(text, size, true);
        if (name == "sender") return std::make_unique<Mailbox>(text, size, true);
        // The registry is asked last, so a type registered under a name handled above is not used
        // here.
        if (auto type = FieldTypes::find(name)) return std::make_unique<Registered>(type, text, size);
    }
    catch (const std::exception &)
    {
        // Text that its field refuses is written as unstructured text.
    }
    return nullptr;
}

/// The content fields are written under their own names, whatever the case of the name given.
bool setContent(Header &header, const HeaderField &field)
{
    // The comma expression calls the typed setter and then returns true, which tells the caller
    // that the field is already written.
    if (auto *id = dynamic_cast<const ContentID *>(&field)) return header.set(*id), true;
    if (auto *type = dynamic_cast<const ContentType *>(&field)) return header.set(*type), true;
    if (auto *disposition = dynamic_cast<const ContentDisposition *>(&field)) return header.set(*disposition), true;
    if (auto *encoding = dynamic_cast<const ContentTransferEncoding *>(&field)) return header.set(*encoding), true;
    return false;
}

bool empty(const char *text)
{
    return text == nullptr || text[0] == '\0';
}

bool encodedWords(const Key &name)
{
    // The size test comes first because strncasecmp may look at two bytes of a name that is only a
    // view: "X-Loop" qualifies, a bare "X" does not.
    return name.size > 1 && (name == "subject" || strncasecmp(name.data, "x-", 2) == 0);
}
} // namespace

const char *Header::encode(const Key &name, const Value &text)
{
    Filter::Memory memory;
    {
        // Each filter writes into the one declared before it, so text passes from the wrapper
        // through the tracker and the converter to the memory. Destruction runs in reverse, so no
        // filter outlives its target.
        Filter::NewlineConverter converter(&memory, "\r\n", 2, 0);
        Filter::LineTracker tracker(&converter, Filter::BufferSize(0, 0));
        Filter::WordWrap wrap(&tracker, Capabilities::standard().lengths);
        wrap.append(name.data, name.size, true);
        wrap.append(": ", 2, true);
        if (encodedWords(name))
        {
            // The encoder starts behind the name and ": " that are already on the line; for
            // "Subject" that is 9 characters.
            Filter::MimeHeaderEncode encoder(name.size + 2, Capabilities::standard().lengths.characters,
                                             Filter::MimeHeaderEncoding(0), &wrap);
            // Stops the flush that ends every decoded word, so adjacent encoded words stay one word.
            Filter::CombineCalls joined(&encoder);
            // The text is decoded before it is encoded, so encoded words it already contains are
            // not encoded a second time.
            Filter::MimeHeaderDecode decoder(&joined);
            decoder.append(text.data, text.size, true);
            // Must come before the flush of the wrapper, so that what the decoder still holds
            // reaches the line.
            decoder.flush();
        }
        else
            wrap.append(text.data, text.size, true);
        wrap.flush();
    }
    memory.append("\r\n", 2, true);
    return preserve(memory);
}

bool Header::insert(size_t position, const std::function<const char *()> &text)
{
    try
    {
        // The text is built inside the try block and before `lines` is touched, so a failure in
        // building it or in making the Line leaves the lines as they were. A position equal to the
        // size appends.
        Line line(text());
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(position), line);
        return true;
    }
    catch (const std::exception &)
    {
        return false;
    }
}

bool Header::replace(const char *name, const std::function<const char *()> &text)
{
    Key wanted(name);
    size_t index = lines.size();
    for (size_t i = lines.size(); i-- > 0;)
    {
        if (!(lines[i].key == wanted)) continue;
        // `index` is the lowest match so far; a match further forward makes it a duplicate. For
        // names A, B, A, A the walk erases 3, then 2, and ends with index 0 and lines A, B.
        // Erasing above `i` does not disturb the walk.
        if (index != lines.size()) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(index));
        index = i;
    }
    // Still equal to the size only when no line matched, since then nothing was erased either.
    if (index == lines.size()) return false;
    lines[index].set(text());
    return true;
}

Header &Header::prepend(const char *name, const HeaderField &field)
{
    // The lambda delays encode() until insert() can catch what it throws. Existing lines move up
    // by one, so an iterator taken earlier now denotes the line before its own.
    insert(0, [&] { return encode(Key(name), field); });
    return *this;
}

Header &Header::prepend(const AuthenticationResults &results)
{
    return prepend("Authentication-Results", results);
}

Header &Header::set(const HeaderIterator &it, const HeaderField &field)
{
    if (!it.valid()) return *this;
    Line &line = lines[static_cast<size_t>(it.index)];
    Key name = line.key;
    // encode() adds to `texts` but not to `lines`, so the reference stays good while the text is
    // built. Other lines of the same name are kept, unlike in set() by name.
    line.set(encode(name, field));
    return *this;
}

Header &Header::set(const DateTime &field)
{
    // Like the setters below, this supplies the fixed name and leaves replacing or appending to
    // the form that takes a name.
    return set("Date", static_cast<const HeaderField &>(field));
}

Header &Header::set(const ContentID &field)
{
    return set("Content-ID", static_cast<const HeaderField &>(field));
}

Header &Header::set(const ContentType &field)
{
    return set("Content-Type", static_cast<const HeaderField &>(field));
}

Header &Header::set(const ContentDisposition &field)
{
    return set("Content-Disposition", static_cast<const HeaderField &>(field));
}

Header &Header::set(const ContentTransferEncoding &field)
{
    return set("Content-Transfer-Encoding", static_cast<const HeaderField &>(field));
}

Header &Header::append(const char *name, const char *text)
{
    // The unstructured line is tried in two cases: typed() refuses the text, or insert() reports
    // that the field's line could not be built. Success returns at once, so only one line is
    // added.
    if (auto field = typed(Key(name), text))
        if (insert(lines.size(), [&] { return encode(Key(name), *field); })) return *this;
    insert(lines.size(), [&] { return encode(Key(name), Value(text)); });
    return *this;
}

Header &Header::prepend(const char *name, const char *text)
{
    if (auto field = typed(Key(name), text))
        if (insert(0, [&] { return encode(Key(name), *field); })) return *this;
    insert(0, [&] { return encode(Key(name), Value(text)); });
    return *this;
}

Header &Header::set(const char *name, const char *text)
{
    // An empty text leaves an existing line alone; it does not delete it.
    if (empty(name) || empty(text)) return *this;
    if (auto field = typed(Key(name), text))
    {
        try
        {
            // A text for "CONTENT-TYPE" that parses is written by setContent() as "Content-Type";
            // fields other than the content ones keep the name as given.
            if (!setContent(*this, *field)) set(name, *field);
            return *this;
        }
        catch (const std::exception &)
        {
            // Written as unstructured text below.
        }
    }
    // A line of that name keeps its position; only when there is none is a new one added at the
    // end.
    if (!replace(name, [&] { return encode(Key(name), Value(text)); }))
        insert(lines.size(), [&] { return encode(Key(name), Value(text)); });
    return *this;
}

Header &Header::set(const HeaderIterator &it, const char *text)
{
    if (!it.valid() || empty(text)) return *this;
    Line &line = lines[static_cast<size_t>(it.index)];
    Key name = line.key;
    if (auto field = typed(name, text))
    {
        try
        {
            // This does not pass through setContent(), so a content field also keeps the spelling
            // of the line's own name.
            return set(it, *field);
        }
        catch (const std::exception &)
        {
            // Written as unstructured text below.
        }
    }
    // The reference is still good after a failed attempt above, which changes neither the line nor
    // the vector. An exception from this encode() reaches the caller.
    line.set(encode(name, Value(text)));
    return *this;
}

} // namespace Norvander::Mime
