/*
 * Parses a JSON patch into typed operations and carries them out through the pointer operations of
 * Value. Malformed operations throw during construction, before a document is touched. Applying
 * and restoring share one dispatcher and differ in whether the stored value is cloned. Applying a
 * whole patch to a Value checks its tests first and then performs the changes.
 */
#include "foundation/json/patch.h"

#include <cstring>
#include <stdexcept>

namespace Norvander::JSON
{

namespace
{

using Type = Patch::Operation::Type;

// The position in the table becomes the enumerator, so both must keep the same order: "move" at
// position 3 is Type::move. The caller has ruled out null, on which strcmp would fail.
Type typeOf(const Value &op)
{
    static const char *const names[] = {"add", "remove", "replace", "move", "copy", "test"};
    const char *text = op.c_str();
    for (size_t i = 0; i < std::size(names); ++i)
        if (std::strcmp(text, names[i]) == 0) return static_cast<Type>(i);
    throw std::runtime_error("incorrect type for operation");
}

// The length goes along so that an empty string gives a pointer without parts, which names the
// whole document.
Pointer pointerOf(const Value &member)
{
    return Pointer(member.c_str(), member.size());
}

// With `copy` set, the document gets its own deep clone and later changes to it cannot reach the
// patch's value. Move and copy take their value from the document, so the flag does not concern
// them.
void perform(const Patch::Operation &operation, Value &document, bool copy)
{
    switch (operation.type)
    {
    case Type::add:
        document.add(operation.path, copy ? operation.value.clone(true) : operation.value);
        break;
    case Type::remove:
        document.remove(operation.path);
        break;
    case Type::replace:
        document.replace(operation.path, copy ? operation.value.clone(true) : operation.value);
        break;
    case Type::move:
        document.move(operation.from, operation.path);
        break;
    case Type::copy:
        document.copy(operation.from, operation.path);
        break;
    case Type::test:
        // Value::apply and Patched evaluate tests themselves.
        break;
    }
}

} // namespace

Patch::Operation::Operation(const Value &json)
{
    if (json.type() != fjson_type_object) throw std::runtime_error("not a valid patch operation");
    Value op = json["op"];
    if (op.type() == fjson_type_null) throw std::runtime_error("type missing for operation");
    type = typeOf(op);
    Value where = json["path"];
    if (where.type() == fjson_type_null) throw std::runtime_error("path missing for operation");
    path = pointerOf(where);
    if (type == Type::add || type == Type::replace || type == Type::test) value = json["value"];
    if (type == Type::move || type == Type::copy)
    {
        Value source = json["from"];
        if (source.type() == fjson_type_null) throw std::runtime_error("from missing for copy/move operation");
        from = pointerOf(source);
    }
}

void Patch::Operation::apply(Value &document) const
{
    perform(*this, document, true);
}

void Patch::Operation::restore(Value &document) const
{
    perform(*this, document, false);
}

Patch::Patch(const Value &json)
{
    if (json.type() != fjson_type_array) throw std::runtime_error("not a valid json patch");
    for (size_t i = 0, n = json.size(); i < n; ++i)
        _operations.emplace_back(json.get(static_cast<int>(i)));
}

void Value::apply(const Patch &patch)
{
    // The tests see the document as it stands before the first change, and one failure returns
    // with nothing changed.
    for (const auto &operation : patch.operations())
        if (operation.type == Type::test && !test(operation.path, operation.value)) return;
    for (const auto &operation : patch.operations())
        operation.apply(*this);
}

} // namespace Norvander::JSON
