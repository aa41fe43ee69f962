/*
 * Holds a header as an ordered vector of lines and answers lookups by scanning it. A new line
 * takes shape in steps: encode() runs the name and the field through filters into a memory,
 * preserve() stores the result in `texts`, and the line is then made from, or re-pointed at, the
 * returned pointer. Removing and sorting touch only `lines`, so stored texts stay valid for the
 * lines that remain. Iterators hold an index, so inserting or removing an earlier line makes them
 * denote a different one.
 */
#include "mime/header.h"

#include "foundation/filter/linetracker.h"
#include "foundation/filter/memory.h"
#include "foundation/filter/wordwrap.h"
#include "mime/capabilities.h"
#include "mime/contentdisposition.h"
#include "mime/contenttype.h"
#include "mime/headerfield.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace Norvander::Mime
{

namespace
{
bool same(const Key &key, const String &name)
{
    return key == IString(name);
}

bool highBytes(const Value &value)
{
    for (size_t i = 0; i < value.size; ++i)
        if (static_cast<unsigned char>(value.data[i]) >= 0x80) return true;
    return false;
}
} // namespace

template <class Iterator> Iterator Header::first(const String &name) const
{
    // Position 0 is the start in the iterator's own direction and is taken whatever its name, so a
    // line of another name has to be stepped over. Without a match the result is the position that
    // end() or rend() gives.
    Iterator it(this, 0, name);
    if (it.valid() && !same(it.key(), name)) ++it;
    return it.valid() ? it : Iterator(this, size());
}

const Value &Header::get(const char *name) const
{
    // Static, so that a reference can be returned when no line matches. A reference to a found
    // value points into `lines` and lasts only until they change.
    static const Value empty;
    String wanted(name);
    for (const Line &line : lines)
        if (same(line.key, wanted)) return line.value;
    return empty;
}

bool Header::contains(const char *name) const
{
    return contains(String(name));
}

bool Header::contains(const String &name) const
{
    return std::any_of(lines.begin(), lines.end(), [&](const Line &line) { return same(line.key, name); });
}

bool Header::contains(const Key &key, const Value &value) const
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const Line &line) { return line.key == key && line.value == value; });
}

std::vector<Value> Header::all(const char *name) const
{
    return all(String(name));
}

std::vector<Value> Header::all(const String &name) const
{
    std::vector<Value> values;
    for (const Line &line : lines)
        if (same(line.key, name)) values.push_back(line.value);
    return values;
}

HeaderIterator Header::find(const char *name) const
{
    return find(String(name));
}

HeaderIterator Header::find(const String &name) const
{
    return first<HeaderIterator>(name);
}

ReverseHeaderIterator Header::rfind(const char *name) const
{
    return rfind(String(name));
}

ReverseHeaderIterator Header::rfind(const String &name) const
{
    return first<ReverseHeaderIterator>(name);
}

HeaderIterator Header::begin() const
{
    return HeaderIterator(this, 0);
}

HeaderIterator Header::end() const
{
    return HeaderIterator(this, size());
}

ReverseHeaderIterator Header::rbegin() const
{
    return ReverseHeaderIterator(this, 0);
}

ReverseHeaderIterator Header::rend() const
{
    return ReverseHeaderIterator(this, size());
}

bool Header::covers(const Header &other) const
{
    // Each line is looked up on its own, so neither order nor number counts: two equal lines in
    // `other` are covered by a single one here, and matches() inherits this.
    return std::all_of(other.lines.begin(), other.lines.end(),
                       [&](const Line &line) { return contains(line.key, line.value); });
}

bool Header::eightbit() const
{
    return std::any_of(lines.begin(), lines.end(), [](const Line &line) { return highBytes(line.value); });
}

bool Header::valid() const
{
    return std::all_of(lines.begin(), lines.end(), [](const Line &line) { return line.valid(); });
}

bool Header::multipart() const
{
    const Value &value = get("content-type");
    if (value.empty()) return false;
    // The ContentType constructor throws on a value it cannot parse; such a header counts as not
    // multipart.
    try
    {
        return ContentType(value.data, value.size, true).type.main("multipart");
    }
    catch (const std::exception &)
    {
        return false;
    }
}

Header &Header::remove(const char *name)
{
    String wanted(name);
    return remove([&](const Line &line) { return same(line.key, wanted); });
}

Header &Header::remove(size_t index)
{
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(index));
    return *this;
}

HeaderIterator Header::remove(const HeaderIterator &it)
{
    remove(static_cast<size_t>(it.index));
    // The line that followed has moved into the freed index, so the iterator keeps the number. A
    // loop that removes must not also advance, or it would skip that line.
    return HeaderIterator(this, it.index, it.name);
}

Header &Header::remove(const std::function<bool(const Line &)> &predicate)
{
    lines.erase(std::remove_if(lines.begin(), lines.end(), predicate), lines.end());
    return *this;
}

Header &Header::sort(const std::function<bool(const Line &, const Line &)> &less)
{
    // `less` must be a strict weak ordering, false for two equal lines, or std::sort is undefined.
    std::sort(lines.begin(), lines.end(), less);
    return *this;
}

Header &Header::sort(const Key &key, const std::function<bool(const Value &, const Value &)> &less)
{
    // Only the slots held by this name are refilled. With lines A=3, X, A=1 the positions are 0
    // and 2, the sorted copies are 1 and 3, and the result is A=1, X, A=3.
    std::vector<size_t> positions;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].key == key) positions.push_back(i);
    if (positions.size() < 2) return *this;
    std::vector<Line> ordered;
    ordered.reserve(positions.size());
    for (size_t position : positions)
        ordered.push_back(lines[position]);
    std::sort(ordered.begin(), ordered.end(), [&](const Line &a, const Line &b) { return less(a.value, b.value); });
    for (size_t i = 0; i < positions.size(); ++i)
        lines[positions[i]] = ordered[i];
    return *this;
}

Header &Header::clear()
{
    lines.clear();
    texts.clear();
    // Without a received separator, encode() ends the header with a CR LF of its own.
    separator = nullptr;
    return *this;
}

const char *Header::encode(const Key &name, const HeaderField &field)
{
    Filter::Memory memory;
    {
        Filter::LineTracker tracker(&memory, Filter::BufferSize(0, 0));
        Filter::WordWrap wrap(&tracker, Capabilities::standard().lengths);
        // The field itself decides: if it cannot be written with the standard capabilities, the
        // UTF-8 ones are used. The wrapper's line lengths are the standard ones in both cases.
        const Capabilities &capabilities =
            field.encodable(Capabilities::standard()) ? Capabilities::standard() : Capabilities::utf8();
        // The content fields fold their parameters themselves; a word wrapper over them would fold inside a quoted
        // value and merge its runs of blanks.
        if (dynamic_cast<const ContentType *>(&field) != nullptr ||
            dynamic_cast<const ContentDisposition *>(&field) != nullptr)
        {
            tracker.append(name.data, name.size, true);
            tracker.append(": ", 2, true);
            field.encode(capabilities, static_cast<Filter::LineLength *>(&tracker), true);
        }
        else
        {
            wrap.append(name.data, name.size, true);
            wrap.append(": ", 2, true);
            field.encode(capabilities, &wrap, true);
        }
        wrap.flush();
    }
    // Appended straight to the memory, so the line end does not pass through the word wrapper.
    memory.append("\r\n", 2, true);
    return preserve(memory);
}

Header &Header::set(const char *name, const HeaderField &field)
{
    String wanted(name);
    auto found = std::find_if(lines.begin(), lines.end(), [&](const Line &line) { return same(line.key, wanted); });
    if (found == lines.end()) return append(name, field);
    // The loop below runs from the end, so an erase does not shift lines still to be visited: with
    // five lines and index 1 it looks at 4, 3 and 2.
    size_t index = static_cast<size_t>(found - lines.begin());
    // Later lines of the name go first, as they would if building the line failed.
    for (size_t i = lines.size(); i-- > index + 1;)
        if (same(lines[i].key, wanted)) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
    // The new text is complete before the line changes, so if encode() throws, the first line
    // keeps its old text, though the later ones are gone. The line keeps its position.
    lines[index].set(encode(Key(name), field));
    return *this;
}

Header &Header::append(const char *name, const HeaderField &field)
{
    try
    {
        lines.emplace_back(encode(Key(name), field));
    }
    catch (const std::exception &)
    {
        // A name that cannot make a line adds nothing.
    }
    return *this;
}

uint64_t Header::encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const
{
    uint64_t total = 0;
    for (const Line &line : lines)
        total += line.encode(capabilities, result, persistent);
    // Two bytes are read from `separator`, so when set it must point at a whole CR LF.
    return total + result->append(separator != nullptr ? separator : "\r\n", 2, persistent);
}

const char *Header::preserve(const char *text, size_t size)
{
    // Each string has its own allocation, so the returned pointer survives growth of `texts`.
    // Copies of the header share the strings, which keeps their copied lines valid after the
    // original is gone.
    auto copy = std::make_shared<std::string>(text, size);
    texts.push_back(copy);
    return copy->c_str();
}

const char *Header::preserve(const Filter::Memory &memory)
{
    if (memory.buffers().size() > 1) memory.collapse();
    // An empty memory is stored as "", without asking it for data.
    return preserve(memory.size() == 0 ? "" : memory.data(), memory.size());
}

} // namespace Norvander::Mime
