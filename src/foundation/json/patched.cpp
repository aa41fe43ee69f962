/*
 * Changes a shared document and logs, for each change, the operation that undoes it. A change
 * first checks its target, then logs the inverse, then alters the document; the old value has to
 * be read before it is overwritten. Moves, copies and whole patches are built from these steps and
 * roll the log back to a remembered length when they fail. Undoing runs from the newest entry to
 * the oldest, because each inverse fits just the state its own change left behind.
 */
#include "foundation/json/patched.h"

namespace Norvander::JSON
{

namespace
{

using Type = Patch::Operation::Type;

Pointer child(const Pointer &parent, Pointer::Part part)
{
    std::vector<Pointer::Part> parts = parent.parts();
    parts.push_back(std::move(part));
    return Pointer(std::move(parts));
}

} // namespace

bool Patched::patchable() const
{
    fjson_type kind = _document.type();
    return kind == fjson_type_object || kind == fjson_type_array;
}

// An existing member is logged as an add of its old value, which overwrites on undo; a new member
// or array element is logged as a removal.
bool Patched::store(const Pointer &path, const Value &value)
{
    if (!patchable() || path.empty()) return false;
    Pointer parent = path.parent();
    if (!parent.match(_document)) return false;
    Value container = parent.apply(_document);
    const Pointer::Part &last = path.parts().back();
    int index = last.index();
    if (container.type() == fjson_type_array && (index >= 0 || last.end()))
    {
        auto length = container.size();
        // An end part is turned into the real index, since the logged removal needs one:
        // Value::remove ignores end parts. For an array of 2 and index 4, removals of 2, 3 and 4
        // are logged and undone as 4, 3, 2. An insertion at 1 logs one removal.
        auto at = last.end() ? length : static_cast<size_t>(index);
        // The nulls by which the array grows go first, so that reverting newest
        // first takes the value away before them.
        for (size_t k = length; k < at; ++k)
            _log.emplace_back(Type::remove, child(parent, Pointer::Part(std::to_string(k))), Pointer(), Value());
        _log.emplace_back(Type::remove, child(parent, Pointer::Part(std::to_string(at))), Pointer(), Value());
    }
    else if (container.type() == fjson_type_object && !last.end())
    {
        // Under an object an index is a member name like any other.
        if (path.match(_document))
            _log.emplace_back(Type::add, path, Pointer(), path.apply(_document));
        else
            _log.emplace_back(Type::remove, path, Pointer(), Value());
    }
    // Every other case stores nothing, so there is nothing to take back.
    _document.add(path, value);
    return true;
}

bool Patched::add(const Pointer &path, const Value &value)
{
    return store(path, value.clone(true));
}

bool Patched::remove(const Pointer &path)
{
    if (!patchable() || !path.match(_document)) return false;
    // The old value is logged as a shared handle, so undoing brings back the same object. In an
    // array the add inserts it at its old index and moves the later elements up again.
    _log.emplace_back(Type::add, path, Pointer(), path.apply(_document));
    _document.remove(path);
    return true;
}

bool Patched::replace(const Pointer &path, const Value &value)
{
    if (!patchable() || !path.match(_document)) return false;
    // The inverse must be a replace: undoing [9,2] to [1,2] with an add at 0 would insert and give
    // [1,9,2].
    _log.emplace_back(Type::replace, path, Pointer(), path.apply(_document));
    _document.replace(path, value.clone(true));
    return true;
}

void Patched::set(const char *name, const Value &value)
{
    if (name == nullptr) return;
    add(Pointer({Pointer::Part(name)}), value);
}

// Walks down while each value is the container the following part needs. At the first that is not,
// the rest of the path is built detached and attached as one change. Setting /a/b/c in an empty
// object builds {"b":{"c":value}} and stores it at /a, so one logged removal undoes it all.
void Patched::set(const Pointer &path, const Value &value)
{
    const auto &parts = path.parts();
    if (parts.empty() || !patchable()) return;
    Value current = _document;
    for (size_t i = 0; i + 1 < parts.size(); ++i)
    {
        fjson_type needed = parts[i + 1].container();
        Value next = parts[i].apply(current);
        if (next.type() == needed)
        {
            current = next;
            continue;
        }
        Value container(needed);
        container.set(Pointer(std::vector<Pointer::Part>(parts.begin() + static_cast<long>(i) + 1, parts.end())),
                      value.clone(true));
        Pointer location(std::vector<Pointer::Part>(parts.begin(), parts.begin() + static_cast<long>(i) + 1));
        // A value of the wrong kind, including a null, is replaced; an absent one is stored.
        if (parts[i].match(current))
            replace(location, container);
        else
            store(location, container);
        return;
    }
    add(path, value);
}

// A value cannot go inside itself, hence the prefix check. The handle in `moved` keeps the value
// alive once it is removed. The target is judged after the removal: moving /0 to /1 in [1,2,3]
// passes through [2,3] and gives [2,1,3].
bool Patched::move(const Pointer &from, const Pointer &path)
{
    if (!patchable() || from.empty() || !from.match(_document) || from.prefixes(path)) return false;
    size_t length = _log.size();
    Value moved = from.apply(_document);
    remove(from);
    if (!path.addable(_document))
    {
        // Takes back the removal just made, leaving earlier log entries alone.
        rollback(length);
        return false;
    }
    return store(path, moved);
}

bool Patched::copy(const Pointer &from, const Pointer &path)
{
    if (!patchable() || !from.match(_document)) return false;
    // Without the clone both places would share one object, and a change at one would show at the
    // other.
    return store(path, from.apply(_document).clone(true));
}

bool Patched::test(const Pointer &path, const Value &value) const
{
    return patchable() && _document.test(path, value);
}

bool Patched::apply(const Patch::Operation &operation)
{
    switch (operation.type)
    {
    case Type::add:
        return add(operation.path, operation.value);
    case Type::remove:
        return remove(operation.path);
    case Type::replace:
        return replace(operation.path, operation.value);
    case Type::move:
        return move(operation.from, operation.path);
    case Type::copy:
        return copy(operation.from, operation.path);
    case Type::test:
        return test(operation.path, operation.value);
    }
    return false;
}

bool Patched::patch(const Patch &patch)
{
    if (!patchable()) return false;
    // Entries logged before this patch lie below this length and survive its rollback. Tests run
    // in their turn here and see the changes made before them.
    size_t length = _log.size();
    for (const auto &operation : patch.operations())
    {
        if (apply(operation)) continue;
        rollback(length);
        return false;
    }
    return true;
}

void Patched::rollback(size_t length)
{
    while (_log.size() > length)
    {
        // Reverted before it is popped, as the reference points into the log.
        revert(_log.back());
        _log.pop_back();
    }
}

void Patched::revert(const Patch::Operation &operation)
{
    operation.restore(_document);
}

const Value &Patched::revert()
{
    rollback(0);
    return _document;
}

} // namespace Norvander::JSON
