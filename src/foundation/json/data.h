#pragma once
#include "foundation/json/function.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Norvander::JSON
{

/**
 * A handle owning one reference to a library object (null for the JSON null).
 * Copying shares the object; reads never fail and never change the object's
 * content (although c_str(), str() and size() refresh its cached text).
 *
 * Exactly one pointer, without a virtual destructor: records hold many handles, each held message several. A derived
 * handle that carries more than the pointer and is destroyed through a base of its own declares its own.
 */
class Data
{
public:
    Data() = default;
    Data(const Data &other) : _object(function::get(other._object)) {}
    Data &operator=(const Data &other)
    {
        if (this != &other && _object != other._object)
        {
            fjson_object *old = _object;
            _object = function::get(other._object);
            function::put(old);
        }
        return *this;
    }
    ~Data() { function::put(_object); }

    fjson_type type() const { return function::get_type(_object); }
    /// The library object, borrowed.
    fjson_object *object() const { return _object; }

    /// Rebinds this handle to an empty value of `kind` unless it already has that kind.
    fjson_object *force(fjson_type kind);

    size_t size() const;
    /// Null for null; otherwise owned by the value, valid until it is changed or released.
    const char *c_str() const;
    int64_t numeric() const;
    double decimal() const;
    bool boolean() const;
    std::string str() const;

    /// Turns a non-object into an empty object first; stores `value`'s object shared.
    void set(const char *name, const Data &value);
    /// As `set` for a name the object does not hold yet, which is not looked for (members are a list, so each
    /// look costs their number): a name already there would be held twice.
    void insert(const char *name, const Data &value);
    void remove(const char *name);

protected:
    struct Adopt
    {
    };
    /// Takes over one reference the caller already owns.
    Data(fjson_object *object, Adopt) noexcept : _object(object) {}

    fjson_object *_object = nullptr;
};

} // namespace Norvander::JSON
