#pragma once
/*
 * JSON values over libfastjson: the form in which broker records, results,
 * events, REST bodies and settings rows travel.
 *
 * A `Value` is one pointer to a reference-counted library object. Copying a
 * handle, reading a member or element and storing a value into a container all
 * share that object, so a change made through one handle shows through every
 * other; `clone` is the only copy. Operations that need another kind (`set` by
 * name on a non-object, `append` on a non-array, `force`) rebind only the handle
 * they are called on.
 *
 * Reads never fail: a missing member or a value of another kind reads as null,
 * 0, 0.0, false or empty. `parse` returns null on bad text; `Parsed`, `Pointer`
 * and `Patch` throw std::runtime_error.
 *
 * Reference counts are atomic, so handles may be copied and dropped on any
 * thread; the content is not synchronised: never change or serialise one object
 * (c_str, str and size refresh its cached text) on two threads at once.
 *
 * `Norvander::JSON::Value` (shared handles over libfastjson objects), `parse`/`Parsed`/`Tokenizer`, streamed output
 * through `Processor`, JSON Pointer (`Pointer`), JSON Patch (`Patch`) and undoable edits with an undo log
 * (`Patched`, which stores deep copies).
 *
 * It links: libfastjson.
 */
#include "foundation/json/data.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

namespace Norvander::JSON
{

class Processor;
class Pointer;
class Patch;

class Value : public Data
{
public:
    Value() = default;
    Value(const Value &other) = default;
    Value &operator=(const Value &other) = default;
    ~Value() = default;

    Value(bool value) : Data(function::new_boolean(value), Adopt{}) {}
    template <std::integral Integer>
    requires(!std::same_as<Integer, bool>) Value(Integer value)
        : Data(sizeof(Integer) < 4 || (sizeof(Integer) == 4 && std::is_signed_v<Integer>)
                   ? function::new_int(static_cast<int32_t>(value))
                   : function::new_int64(static_cast<int64_t>(value)),
               Adopt{})
    {
    }
    Value(double value) : Data(function::new_double(value), Adopt{}) {}
    Value(const char *text) : Data(text != nullptr ? function::new_string(text) : nullptr, Adopt{}) {}
    Value(const char *text, size_t size)
        : Data(text != nullptr ? function::new_string_len(text, size) : nullptr, Adopt{})
    {
    }
    Value(const std::string &text) : Data(function::new_string_len(text.data(), text.size()), Adopt{}) {}
    Value(fjson_type kind) { force(kind); }
    /// The value at `pointer`, shared; throws std::runtime_error when the location does not exist.
    Value(const Value &document, const Pointer &pointer);

    /// Shares a borrowed library object.
    static Value share(fjson_object *object) { return Value(function::get(object), Adopt{}); }
    /// Takes over a reference the caller owns.
    static Value adopt(fjson_object *object) { return Value(object, Adopt{}); }

    using Data::remove;
    using Data::set;

    Value get(const char *name) const;
    Value operator[](const char *name) const { return get(name); }
    Value get(int index) const;
    void append(const Value &value);
    bool contains(const char *name) const;
    bool contains(const Value &key) const;
    /// The callback's value shares the member, so changes through it change the member.
    void members(const std::function<void(const char *name, const Value &value)> &callback) const;
    bool equals(const Value &other) const;
    Value clone(bool deep) const;
    /// Spaced text in pieces of at most 1024 bytes; returns the sum of what process returned. Strings are written
    /// whole: a NUL in one becomes \u0000.
    size_t dumpto(Processor &processor) const;
    /// Plain text (no spaces) through the caller's buffer; NULs as above.
    size_t dumpto(Processor &processor, char *buffer, size_t size) const;

    // Pointer operations: best effort, nothing reported. The values stored are shared.
    Value get(const Pointer &pointer) const;
    /// Creates missing containers on the way; may rebind this handle when its kind does not fit.
    void set(const Pointer &path, const Value &value);
    void add(const Pointer &path, const Value &value);
    /// Changes the shared document, not the handle.
    void remove(const Pointer &path) const;
    void replace(const Pointer &path, const Value &value);
    void move(const Pointer &from, const Pointer &path);
    void copy(const Pointer &from, const Pointer &path);
    bool test(const Pointer &path, const Value &value) const;
    /// All tests first (a failing one stops everything), then the other operations without stopping.
    /// Stored operation values are deep copies, so documents never share them with the patch.
    void apply(const Patch &patch);

private:
    Value(fjson_object *object, Adopt adopt) noexcept : Data(object, adopt) {}
};

/// Never throws: bad, empty or incomplete text gives null, and so does anything but white space after the document.
/// `size` 0 means up to the NUL.
Value parse(const char *text, size_t size = 0);

} // namespace Norvander::JSON
