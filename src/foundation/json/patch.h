#pragma once
#include "foundation/json/pointer.h"
#include "foundation/json/value.h"

#include <vector>

namespace Norvander::JSON
{

/// The operations of one patch document, in document order. Not changed after construction.
class Patch
{
public:
    class Operation
    {
    public:
        enum class Type
        {
            add = 0,
            remove = 1,
            replace = 2,
            move = 3,
            copy = 4,
            test = 5,
        };

        /// Throws std::runtime_error naming what is wrong with the operation object.
        explicit Operation(const Value &json);
        /// The pointers are copied, the value shared.
        Operation(Type type, const Pointer &path, const Pointer &from, const Value &value)
            : type(type), path(path), from(from), value(value)
        {
        }
        virtual ~Operation() = default;

        /// Performs the operation directly; the value stored is a deep copy. Tests do nothing.
        void apply(Value &document) const;
        /// The same with the value stored as it stands, for taking back a document's own values.
        void restore(Value &document) const;

        Type type;
        Pointer path;
        Pointer from;
        Value value;
    };

    /// Throws "not a valid json patch" for a non-array, or the first bad operation's error.
    explicit Patch(const Value &json);
    virtual ~Patch() = default;

    const std::vector<Operation> &operations() const { return _operations; }

private:
    std::vector<Operation> _operations;
};

} // namespace Norvander::JSON
