/*
 * Splits JSON pointer text into decoded parts, walks documents along them, and builds the pointer
 * operations of Value on that walk. A walk gives null both for a missing value and for a JSON
 * null, so a separate match tells the two apart. Handles share their objects, so changing a
 * container reached by a walk changes the document itself. Adding, removing and replacing look up
 * the parent container first and do nothing when it is missing, while setting creates containers
 * on the way.
 */
#include "foundation/json/pointer.h"

#include <charconv>
#include <cstring>
#include <stdexcept>

namespace Norvander::JSON
{

namespace
{

[[noreturn]] void invalid()
{
    throw std::runtime_error("Invalid JSON pointer");
}

} // namespace

Pointer::Part::Part(const char *text, size_t size)
{
    if (text == nullptr || size == 0 || text[0] != '/') invalid();
    _token.assign(text + 1, size - 1);
    // The order matters: "~01" must decode to "~1". Decoding "~0" first would make it "~1" and
    // then wrongly "/".
    replace("~1", 2, "/", 1);
    replace("~0", 2, "~", 1);
}

void Pointer::Part::replace(const char *search, size_t searchSize, const char *with, size_t withSize)
{
    // An empty needle matches at every position and could keep the loop from ending.
    if (searchSize == 0) return;
    std::string_view needle(search, searchSize);
    // The search resumes behind the inserted text, so a result is not decoded twice: "~00" becomes
    // "~0" and stays so.
    for (size_t at = _token.find(needle); at != std::string::npos; at = _token.find(needle, at + withSize))
        _token.replace(at, searchSize, with, withSize);
}

// Returns -1 for a token that is not a plain array index: empty, with a leading zero such as "01",
// with trailing characters such as "12a", or too large for an int. "0" itself is valid.
int Pointer::Part::index() const
{
    if (_token.empty() || (_token.size() > 1 && _token[0] == '0')) return -1;
    int value = 0;
    const char *begin = _token.data(), *end = begin + _token.size();
    // std::from_chars accepts a minus sign for an int, so "-5" has to be turned away here.
    if (*begin < '0' || *begin > '9') return -1;
    auto [rest, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || rest != end) return -1;
    return value;
}

Value Pointer::Part::apply(const Value &container) const
{
    switch (container.type())
    {
    case fjson_type_object:
        return container.get(_token.c_str());
    case fjson_type_array:
        return end() ? Value() : container.get(index());
    default:
        return Value();
    }
}

bool Pointer::Part::match(const Value &container) const
{
    switch (container.type())
    {
    case fjson_type_object:
        return container.contains(_token.c_str());
    case fjson_type_array:
    {
        // An end part names the place after the last element, where nothing exists yet.
        if (end()) return false;
        int at = index();
        return at >= 0 && static_cast<size_t>(at) < container.size();
    }
    default:
        return false;
    }
}

Pointer::Pointer(const char *text, size_t size)
{
    // Empty text is the pointer to the whole document, and is accepted before `text` is looked at.
    if (size == 0) return;
    if (text == nullptr || text[0] != '/') invalid();
    size_t start = 0;
    while (start < size)
    {
        // The search starts behind the current slash, and each piece keeps its leading slash
        // because Part requires one. "/a//b" gives "/a", "/" and "/b", the middle one being an
        // empty token.
        const void *next = std::memchr(text + start + 1, '/', size - start - 1);
        size_t stop = next != nullptr ? static_cast<size_t>(static_cast<const char *>(next) - text) : size;
        _parts.emplace_back(text + start, stop - start);
        start = stop;
    }
}

Pointer::Pointer(const char *text) : Pointer(text, text != nullptr ? std::strlen(text) : 0) {}

Pointer Pointer::parent() const
{
    // The root is its own parent; stepping back from the end of an empty vector would be
    // undefined.
    if (_parts.empty()) return Pointer();
    return Pointer(std::vector<Part>(_parts.begin(), _parts.end() - 1));
}

bool Pointer::prefixes(const Pointer &other) const
{
    // Equal pointers do not count as prefixes, so the moves that use this refuse a target below
    // the source but not the source itself.
    if (_parts.size() >= other._parts.size()) return false;
    for (size_t i = 0; i < _parts.size(); ++i)
        if (!(_parts[i] == other._parts[i])) return false;
    return true;
}

Value Pointer::apply(const Value &document) const
{
    Value current = document;
    for (const Part &part : _parts)
    {
        if (current.type() == fjson_type_null) break;
        current = part.apply(current);
    }
    return current;
}

bool Pointer::match(const Value &document) const
{
    Value current = document;
    for (const Part &part : _parts)
    {
        Value next = part.apply(current);
        // A null may be a stored one, so the part is asked whether it exists. In {"a":null}, /a
        // matches, while /b and /a/b do not.
        if (next.type() == fjson_type_null && !part.match(current)) return false;
        current = next;
    }
    return true;
}

// The pointer operations of Value live here, beside the walk they rely on.

Value::Value(const Value &document, const Pointer &pointer) : Value(pointer.apply(document))
{
    // The walk's null is accepted if the document really holds a null there.
    if (type() == fjson_type_null && !pointer.match(document))
        throw std::runtime_error("Input document did not match with JSON pointer");
}

Value Value::get(const Pointer &pointer) const
{
    return pointer.apply(*this);
}

namespace
{

/// Stores `value` at `part` inside `container`, whose kind is the one the part needs.
void store(Value &container, const Pointer::Part &part, const Value &value)
{
    // An indexed put overwrites the element, or grows the array when the index lies past its end.
    // It takes over a reference, so one is added for it.
    if (container.type() == fjson_type_array)
    {
        if (part.end())
            container.append(value);
        else
            function::array_put_idx(container.object(), static_cast<size_t>(part.index()),
                                    function::get(value.object()));
    }
    else
        container.set(part.token().c_str(), value);
}

} // namespace

void Value::set(const Pointer &path, const Value &value)
{
    const auto &parts = path.parts();
    if (parts.empty()) return;
    // May rebind this handle to a new empty container, so it has to come before `current` shares
    // the object.
    force(parts.front().container());
    Value current = *this;
    for (size_t i = 0; i + 1 < parts.size(); ++i)
    {
        fjson_type needed = parts[i + 1].container();
        Value next = parts[i].apply(current);
        if (next.type() != needed)
        {
            // The new container is linked into its parent while still empty and filled through the
            // shared handle afterwards. A value of another kind at this place is overwritten.
            next = Value(needed);
            store(current, parts[i], next);
        }
        current = next;
    }
    store(current, parts.back(), value);
}

namespace
{

/// The container that holds the last token of `path` inside `document`, or null
/// when nothing may change there (null document, empty path, missing parent).
Value holder(const Value &document, const Pointer &path)
{
    if (document.type() == fjson_type_null || path.empty()) return Value();
    Pointer parent = path.parent();
    // A parent that is a scalar passes this check; the callers then find neither an object nor an
    // array and change nothing.
    if (!parent.match(document)) return Value();
    return parent.apply(document);
}

} // namespace

// In an object an index is an ordinary member name and an existing member is overwritten. In an
// array an index inserts before that element and moves the rest up.
void Value::add(const Pointer &path, const Value &value)
{
    Value container = holder(*this, path);
    if (container.type() == fjson_type_null) return;
    const Pointer::Part &last = path.parts().back();
    if (container.type() == fjson_type_object && !last.end())
        container.set(last.token().c_str(), value);
    else if (container.type() == fjson_type_array && last.end())
        container.append(value);
    else if (container.type() == fjson_type_array && last.index() >= 0)
        function::array_add_idx(container.object(), last.index(), function::get(value.object()));
}

// Can be const because the handle stays bound to the same object; the change is made inside the
// shared container.
void Value::remove(const Pointer &path) const
{
    Value container = holder(*this, path);
    if (container.type() == fjson_type_null || path.parts().back().end()) return;
    const Pointer::Part &last = path.parts().back();
    // The qualified call takes the decoded token as a plain member name, not as pointer text.
    if (container.type() == fjson_type_object)
        container.Data::remove(last.token().c_str());
    else if (container.type() == fjson_type_array && last.index() >= 0)
        function::array_del_idx(container.object(), static_cast<size_t>(last.index()));
}

// Overwrites in place, so the other elements of an array keep their indexes, where an add would
// move them.
void Value::replace(const Pointer &path, const Value &value)
{
    Value container = holder(*this, path);
    if (container.type() == fjson_type_null || path.parts().back().end()) return;
    const Pointer::Part &last = path.parts().back();
    if (container.type() == fjson_type_object)
        container.set(last.token().c_str(), value);
    else if (container.type() == fjson_type_array && last.index() >= 0)
        function::array_put_idx(container.object(), static_cast<size_t>(last.index()), function::get(value.object()));
}

// Mirrors the cases in which Value::add stores something, and the two must stay in step: a move
// removes its value before asking this. An index past the end counts as addable, since the array
// grows to it.
bool Pointer::addable(const Value &document) const
{
    Value container = holder(document, *this);
    if (container.type() == fjson_type_null) return false;
    const Part &last = _parts.back();
    switch (container.type())
    {
    case fjson_type_object:
        return !last.end();
    case fjson_type_array:
        return last.end() || last.index() >= 0;
    default:
        return false;
    }
}

void Value::move(const Pointer &from, const Pointer &path)
{
    if (!from.match(*this) || from.prefixes(path) || from.empty()) return;
    // This handle keeps the value alive after the document drops its reference.
    Value moved = from.apply(*this);
    remove(from);
    // Putting the value back when the target cannot take it keeps it from being lost.
    add(path.addable(*this) ? path : from, moved);
}

void Value::copy(const Pointer &from, const Pointer &path)
{
    if (!from.match(*this)) return;
    add(path, from.apply(*this).clone(true));
}

bool Value::test(const Pointer &path, const Value &value) const
{
    // The match comes first so that a missing member does not pass as equal to null.
    return path.match(*this) && path.apply(*this).equals(value);
}

} // namespace Norvander::JSON
