#pragma once
#include "mime/encodable.h"
#include "mime/headeriterator.h"
#include "mime/key.h"
#include "mime/line.h"
#include "mime/reverseheaderiterator.h"
#include "mime/value.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Norvander::Filter
{
class Memory;
}

namespace Norvander::Mime
{

class HeaderField;
class AuthenticationResults;
class DateTime;
class ContentID;
class ContentType;
class ContentDisposition;
class ContentTransferEncoding;

/**
 * The ordered header lines of one object. Lines view either the parsed message
 * text or strings the header made itself (`texts`), which it keeps until clear()
 * or destruction even when their line is removed. Names compare as ASCII without
 * regard to case and only at equal length; nothing is trimmed.
 */
class Header : public Encodable
{
public:
    Header() = default;
    Header(const Header &) = default;
    Header(Header &&) = default;
    Header &operator=(const Header &) = default;
    Header &operator=(Header &&) = default;

    /// The first value of that name, or a shared empty value.
    const Value &get(const char *name) const;
    bool contains(const char *name) const;
    bool contains(const String &name) const;
    /// A line with that name and that value, both compared without regard to case.
    bool contains(const Key &key, const Value &value) const;
    std::vector<Value> all(const char *name) const;
    std::vector<Value> all(const String &name) const;
    /// Restricted to that name; `name` is viewed, not copied.
    HeaderIterator find(const char *name) const;
    HeaderIterator find(const String &name) const;
    ReverseHeaderIterator rfind(const char *name) const;
    ReverseHeaderIterator rfind(const String &name) const;

    size_t size() const { return lines.size(); }
    HeaderIterator begin() const;
    HeaderIterator end() const;
    ReverseHeaderIterator rbegin() const;
    ReverseHeaderIterator rend() const;

    /// Every line of `other` is here with an equal name and value.
    bool covers(const Header &other) const;
    bool matches(const Header &other) const { return covers(other) && other.covers(*this); }
    bool sevenbit() const { return !eightbit(); }
    /// Some value holds a byte of 0x80 or above.
    bool eightbit() const;
    bool valid() const;
    /// Content-Type names a multipart type with a boundary.
    bool multipart() const;

    Header &remove(const char *name);
    /// The position must be valid.
    Header &remove(size_t index);
    /// Returns an iterator at the line that followed.
    HeaderIterator remove(const HeaderIterator &it);
    Header &remove(const std::function<bool(const Line &)> &predicate);
    /// Not stable.
    Header &sort(const std::function<bool(const Line &, const Line &)> &less);
    /// Orders the lines of one name among the positions they hold; not stable.
    Header &sort(const Key &key, const std::function<bool(const Value &, const Value &)> &less);
    Header &clear();

    /// Writes the field into the first line of that name (removing later ones) or appends it; throws when the
    /// line cannot be built.
    Header &set(const char *name, const HeaderField &field);
    /// Adds a line after the last; nothing is added when the line cannot be built.
    Header &append(const char *name, const HeaderField &field);
    /// The complete line text ("Name: value" folded, CR LF), kept in `texts`.
    const char *encode(const Key &name, const HeaderField &field);

    /// Adds a line before the first; nothing is added when the line cannot be built.
    Header &prepend(const char *name, const HeaderField &field);
    /// An Authentication-Results line before the first, where RFC 8601 wants our own.
    Header &prepend(const AuthenticationResults &results);
    /// Writes the field into the line at the iterator under that line's name; nothing for an invalid iterator.
    Header &set(const HeaderIterator &it, const HeaderField &field);
    Header &set(const DateTime &field);
    Header &set(const ContentID &field);
    Header &set(const ContentType &field);
    Header &set(const ContentDisposition &field);
    Header &set(const ContentTransferEncoding &field);

    /// Text is offered to the parser of the field that the name calls for and written in that field's canonical
    /// form when it parses, else as unstructured text, folded. The forms that add a line never throw.
    Header &append(const char *name, const char *text);
    Header &prepend(const char *name, const char *text);
    /// Nothing at all for a null or empty name or text.
    Header &set(const char *name, const char *text);
    /// Keeps the line's name; nothing for an invalid iterator or a null or empty text.
    Header &set(const HeaderIterator &it, const char *text);
    /// The unstructured line: encoded words for Subject and the "X-" names, the text word-wrapped otherwise.
    const char *encode(const Key &name, const Value &text);

    using Encodable::encode;
    /// The lines, then the empty line as CR LF.
    uint64_t encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const override;

    /// A NUL-terminated copy that lives as long as the header.
    const char *preserve(const char *text, size_t size);
    /// Joins the memory's pieces first when there are several.
    const char *preserve(const Filter::Memory &memory);

    std::vector<Line> lines;
    std::vector<std::shared_ptr<std::string>> texts;
    /// The received CR LF of the empty line, so that writing it continues the parsed text.
    const char *separator = nullptr;

private:
    friend class HeaderIterator;
    friend class ReverseHeaderIterator;

    template <class Iterator> Iterator first(const String &name) const;
    /// The line of that name, without later ones of the name, re-pointed at the text; false when there is none.
    bool replace(const char *name, const std::function<const char *()> &text);
    bool insert(size_t position, const std::function<const char *()> &text);
};

} // namespace Norvander::Mime
