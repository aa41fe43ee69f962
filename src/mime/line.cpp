/*
 * Splits a header field into a name view and a value view over the caller's text, and writes the
 * field back for a peer. Line::parse builds the key first, because the value starts at
 * key.valuepos and keeps a pointer to the key, whose name later selects the typed parser or
 * writer. Line::encode sends the received bytes through raw() when unchanged() allows it;
 * otherwise key and value go through one LineTracker in turn. The views hold pointers into the
 * text, so it must outlive the line and its copies.
 */
#include "mime/line.h"

#include "foundation/filter/combinecalls.h"
#include "foundation/filter/linetracker.h"
#include "foundation/filter/mimeheaderdecode.h"
#include "foundation/filter/mimeheaderencode.h"
#include "foundation/filter/newlineconverter.h"
#include "foundation/filter/wordwrap.h"
#include "mime/capabilities.h"
#include "mime/contentdisposition.h"
#include "mime/contentid.h"
#include "mime/contenttransferencoding.h"
#include "mime/contenttype.h"
#include "mime/counter.h"
#include "mime/emptyline.h"
#include "mime/fieldtypes.h"
#include "mime/parseerror.h"

#include <cctype>
#include <cstring>
#include <stdexcept>
#include <strings.h>

namespace Norvander::Mime
{

namespace
{
bool blank(char c)
{
    return c == ' ' || c == '\t';
}

bool highBytes(const char *data, size_t size)
{
    // The cast matters where char is signed: there byte 0xC3 would read as -61 and fail the
    // comparison.
    for (size_t i = 0; i < size; ++i)
        if (static_cast<unsigned char>(data[i]) >= 0x80) return true;
    return false;
}

/// Fields whose typed writer is missing or fails are written as they came.
bool signatureField(const Key &name)
{
    return name.matches({"authentication-results", "arc-authentication-results", "dkim-signature", "arc-seal",
                         "arc-message-signature"});
}

bool addressField(const Key &name)
{
    return name.matches({"sender", "from", "resent-from"}) || name.containsTargets();
}

bool encodedWordsField(const Key &name)
{
    // The size is tested first because the view need not end in a NUL: for a one-byte name "x",
    // strncasecmp would read past its end.
    return name == "subject" || (name.size >= 2 && strncasecmp(name.data, "x-", 2) == 0);
}

/**
 * Line text as it came, its line ends as CR LF. A CR inside the text that no LF follows was an ordinary byte to the
 * parser, so it leaves as a blank: as a line end it would give the next hop a field, or an end of the header, that
 * this one never saw.
 */
uint64_t raw(Filter::Result *result, const char *data, size_t size, bool persistent)
{
    Filter::NewlineConverter converter(result, "\r\n", 2, 0);
    uint64_t total = 0;
    size_t start = 0;
    // Stops one byte short because each step reads data[i + 1]. For "a\rb" the loop sends "a" and
    // a blank and sets start to 2, and the final append sends "b". In CR CR LF only the first CR
    // becomes a blank.
    for (size_t i = 0; i + 1 < size; ++i)
    {
        if (data[i] != '\r' || data[i + 1] == '\n') continue;
        total += converter.append(data + start, i - start, persistent);
        total += converter.append(" ", 1, true);
        start = i + 1;
    }
    return total + converter.append(data + start, size - start, persistent);
}

void wrapped(const Capabilities &capabilities, Filter::LineLength *result, const char *data, size_t size,
             bool persistent)
{
    Filter::WordWrap wrap(result, capabilities.lengths);
    wrap.append(data, size, persistent);
    wrap.flush();
}
} // namespace

Line::ExtKey::ExtKey(const char *text, size_t size)
{
    if (uint64_t length = 0; EmptyLine::starts(text, size, length)) throw EmptyLine(text, length);
    bool allowed = true;
    for (size_t i = 0; i < size; ++i)
    {
        char c = text[i];
        // White space bars a later colon from ending the name, so "Subject : x" is rejected, while
        // "To:  a" gives size 2 and valuepos 5.
        if (isspace(static_cast<unsigned char>(c))) allowed = false;
        if (c == ':' && allowed)
        {
            data = text;
            this->size = i;
            size_t position = i + 1;
            while (position < size && blank(text[position]))
                ++position;
            valuepos = position;
            return;
        }
        // The position counts the bytes through the LF; the header parser adds it to its length to
        // resume on the next line. "abc\n" fails at i = 2 with position 4.
        if (i + 1 < size && text[i + 1] == '\n') throw ParseError("Missing colon", i + 2);
    }
    throw ParseError("Key cannot be retrieved (no colon)", size);
}

uint64_t Line::ExtKey::encode(const Capabilities &, Filter::LineLength *result, bool persistent) const
{
    // A parsed name has a valuepos of at least 1, since it lies past the colon. Such a name goes
    // out with its received colon and spacing.
    if (valuepos != 0) return result->append(data, valuepos, persistent);
    uint64_t total = result->append(data, size, persistent);
    return total + result->append(": ", 2, true);
}

Line::ExtValue::ExtValue(const ExtKey *key, const char *text, size_t size) : key(key)
{
    size_t position = key->valuepos;
    while (position < size && blank(text[position]))
    {
        ++position;
        ++consumed;
    }
    data = text + position;
    size_t pending = 0;
    // White space counts towards size only once a non-space byte follows it, which trims the end
    // but keeps inner folds. For "a b \r\n" size becomes 3 and consumed 6.
    while (position < size)
    {
        char c = text[position++];
        ++consumed;
        if (isspace(static_cast<unsigned char>(c)))
            ++pending;
        else
        {
            this->size += pending + 1;
            pending = 0;
        }
        // An LF ends the field unless a blank follows, which marks a continuation line. The end
        // test comes first so that text[position] stays within the text.
        if (c == '\n' && (position == size || !blank(text[position]))) break;
    }
}

// Needs a key: a default-built value has a null one. The name picks the writer, and a registered
// field type is tried before the signature, encoded-word and plain wrapping cases.
uint64_t Line::ExtValue::encode(const Capabilities &capabilities, Filter::LineLength *line, bool persistent) const
{
    LineCounter result(line);
    const Key &name = *key;
    auto fallback = [&] { raw(&result, data, size, persistent); };
    try
    {
        if (name == "content-id")
        {
            auto [start, length] = ContentID::locate(data, size);
            wrapped(capabilities, &result, data + start, length, persistent);
        }
        else if (name == "content-transfer-encoding")
            ContentTransferEncoding(ContentTransferEncoding::parse(data, size)).encode(capabilities, &result, true);
        // The typed fields below write what they parsed into their own strings, which die before a result that was
        // told the bytes persist would read them: they are never passed as persistent.
        else if (name == "content-type")
            ContentType(data, size, true).encode(capabilities, &result, false);
        else if (name == "content-disposition")
            ContentDisposition(data, size).encode(capabilities, &result, false);
        else if (auto type = FieldTypes::find(name))
        {
            try
            {
                type->encode(capabilities, &result, data, size, false);
            }
            catch (const std::runtime_error &)
            {
                // Address fields are still wrapped when their registered writer fails; for other
                // names the rethrow reaches the outer catch, which writes the raw value.
                if (!addressField(name)) throw;
                wrapped(capabilities, &result, data, size, persistent);
            }
        }
        else if (signatureField(name))
            fallback();
        else if (!addressField(name) && encodedWordsField(name))
        {
            // Passing the characters already on the line lets the encoder allow for the field name
            // in its first line.
            Filter::MimeHeaderEncode encoder(result.size().characters, capabilities.lengths.characters,
                                             Filter::MimeHeaderEncoding(0), &result);
            // Every decoded word ends in a flush, which would cut the encoder's word there: the text of adjacent
            // encoded words must reach it as one word.
            Filter::CombineCalls joined(&encoder);
            Filter::MimeHeaderDecode decoder(&joined);
            decoder.append(data, size, persistent);
            decoder.flush();
        }
        else
            wrapped(capabilities, &result, data, size, persistent);
    }
    catch (const std::runtime_error &)
    {
        fallback();
    }
    // The value's size leaves out the field's own line end, so typed, wrapped and raw output all
    // get their CR LF here, and total includes it.
    result.append("\r\n", 2, true);
    return result.total;
}

// A name with no typed field is valid whatever its value holds. The catch is wider than the one in
// encode, so a parser's standard exceptions of other kinds also become false.
bool Line::ExtValue::valid() const
{
    const Key &name = *key;
    try
    {
        if (name == "content-id")
            ContentID::locate(data, size);
        else if (name == "content-transfer-encoding")
            ContentTransferEncoding::parse(data, size);
        else if (name == "content-type")
            ContentType(data, size, true);
        else if (name == "content-disposition")
            ContentDisposition(data, size);
        else if (auto type = FieldTypes::find(name))
            type->validate(data, size);
        return true;
    }
    catch (const std::exception &)
    {
        return false;
    }
}

Line::Line(const char *text, size_t size)
{
    parse(text, size);
}

Line::Line(const char *text) : Line(text, text == nullptr ? 0 : strlen(text)) {}

Line::Line(const Line &other) : String(other), Encodable(), key(other.key), value(other.value)
{
    // The copied value still points at the other line's key, which may be destroyed or parsed anew
    // while this line lives on.
    value.key = &key;
}

Line &Line::operator=(const Line &other)
{
    String::operator=(other);
    key = other.key;
    value = other.value;
    value.key = &key;
    return *this;
}

void Line::parse(const char *text, size_t size)
{
    // Parsing into a local first means that a malformed name throws before the line is touched.
    // The key is then assigned before the value, which reads valuepos from it. "To: a\r\nX" gives
    // valuepos 4, consumed 3 and size 7.
    ExtKey parsedKey(text, size);
    key = parsedKey;
    value = ExtValue(&key, text, size);
    data = text;
    this->size = key.valuepos + value.consumed;
}

void Line::set(const char *text)
{
    // A null text counts as empty, and an empty text makes parse throw.
    parse(text, text == nullptr ? 0 : strlen(text));
}

bool Line::unchanged(const Capabilities &capabilities) const
{
    // No peer takes a longer line, so an unfolded one leaves folded by its field's writer.
    for (size_t i = 0, run = 0; i < size; ++i)
        if (data[i] == '\r' || data[i] == '\n')
            run = 0;
        else if (++run > capabilities.lengths.bytes)
            return false;
    // Only the value is searched for high bytes, not the name. Without them the text stays for a
    // limit of 78 characters or more, unless the peer has both eightbit and reserved.
    if (!highBytes(value.data, value.size))
        return capabilities.lengths.characters >= 78 && !(capabilities.eightbit && capabilities.reserved);
    return capabilities.eightbit && capabilities.lengths.bytes >= 998;
}

uint64_t Line::encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const
{
    if (unchanged(capabilities)) return raw(result, data, size, persistent);
    // The tracker receives the key first, so the value's writer can tell how far the line has
    // already run.
    Filter::LineTracker tracker(result, Filter::BufferSize(0, 0));
    uint64_t total = key.encode(capabilities, &tracker, persistent);
    return total + value.encode(capabilities, &tracker, persistent);
}

} // namespace Norvander::Mime
