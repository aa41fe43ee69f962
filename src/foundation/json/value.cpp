/*
 * Reads, compares, copies, serialises and parses JSON values through shared handles over
 * libfastjson objects. Borrowed children pass through share, which adds a reference, while freshly
 * made or parsed objects are adopted with the reference they carry. A null pointer counts as the
 * null kind, so the recursive methods need no separate check for it. Output runs from dumpto
 * through Writer, which leaves subtrees without a NUL to the library and passes text on to the
 * Processor. Parsing reuses one tokener per thread and resets it around each use.
 */
#include "foundation/json/value.h"

#include "foundation/json/blank.h"

#include "foundation/json/processor.h"

#include <cstring>
#include <string>

namespace Norvander::JSON
{

// Held messages keep about a dozen handles each: a handle stays one pointer wide.
static_assert(sizeof(Value) == sizeof(fjson_object *));

// A missing member and a member holding null both come back as null; contains tells them apart.
Value Value::get(const char *name) const
{
    fjson_object *found = nullptr;
    if (name == nullptr || !function::object_get_ex(_object, name, &found)) return Value();
    return share(found);
}

Value Value::get(int index) const
{
    // The kind is tested first because the array calls below expect an array.
    if (type() != fjson_type_array || index < 0 || static_cast<size_t>(index) >= function::array_length(_object))
        return Value();
    return share(function::array_get_idx(_object, static_cast<size_t>(index)));
}

void Value::append(const Value &value)
{
    force(fjson_type_array);
    // The array takes over one reference, so function::get adds one for it and the caller's handle
    // keeps its own. Writing at index length extends the array by one element.
    function::array_put_idx(_object, function::array_length(_object), function::get(value._object));
}

// On an object this looks for a member name, and a member holding null counts. On an array it
// looks for a string element with this text, or for a null element when name is null.
bool Value::contains(const char *name) const
{
    switch (type())
    {
    case fjson_type_object:
    {
        fjson_object *found = nullptr;
        return name != nullptr && function::object_get_ex(_object, name, &found);
    }
    case fjson_type_array:
    {
        // The length comes from strlen, so a name never matches an element with a NUL inside: "ab"
        // has length 2, while an element of a, b, NUL, c has length 4.
        size_t length = name != nullptr ? std::strlen(name) : 0;
        for (size_t i = 0, n = function::array_length(_object); i < n; ++i)
        {
            fjson_object *element = function::array_get_idx(_object, i);
            if (name == nullptr)
            {
                if (element == nullptr) return true;
            }
            else if (function::get_type(element) == fjson_type_string && function::get_string_len(element) == length &&
                     std::memcmp(function::get_string(element), name, length) == 0)
                return true;
        }
        return false;
    }
    default:
        return false;
    }
}

bool Value::contains(const Value &key) const
{
    switch (type())
    {
    case fjson_type_object:
    {
        const char *name = key.c_str();
        fjson_object *found = nullptr;
        return name != nullptr && function::object_get_ex(_object, name, &found);
    }
    case fjson_type_array:
        // Elements are compared by content through equals, so a container can be found as well,
        // and a null key finds a null element.
        for (size_t i = 0, n = function::array_length(_object); i < n; ++i)
            if (share(function::array_get_idx(_object, i)).equals(key)) return true;
        return false;
    default:
        return false;
    }
}

// Each value handed to the callback holds its own reference, so a copy the callback keeps stays
// valid after the walk.
void Value::members(const std::function<void(const char *name, const Value &value)> &callback) const
{
    if (type() != fjson_type_object) return;
    auto end = function::iter_end(_object);
    for (auto it = function::iter_begin(_object); !function::iter_equal(&it, &end); function::iter_next(&it))
        callback(function::iter_peek_name(&it), share(function::iter_peek_value(&it)));
}

bool Value::equals(const Value &other) const
{
    if (this == &other) return true;
    // One shared object equals itself unless it is a double: NaN differs from itself, so doubles
    // go on to the numeric comparison.
    if (_object == other._object && type() != fjson_type_double) return true;
    fjson_type kind = type();
    // No conversion between kinds takes place: the integer 1 and the double 1.0 are unequal.
    if (kind != other.type()) return false;
    switch (kind)
    {
    case fjson_type_null:
        return true;
    case fjson_type_boolean:
        return function::get_boolean(_object) == function::get_boolean(other._object);
    case fjson_type_int:
        return function::get_int64(_object) == function::get_int64(other._object);
    case fjson_type_double:
        return function::get_double(_object) == function::get_double(other._object);
    case fjson_type_string:
    {
        size_t length = function::get_string_len(_object);
        return length == function::get_string_len(other._object) &&
               std::memcmp(function::get_string(_object), function::get_string(other._object), length) == 0;
    }
    case fjson_type_array:
    {
        size_t length = function::array_length(_object);
        if (length != function::array_length(other._object)) return false;
        for (size_t i = 0; i < length; ++i)
            if (!share(function::array_get_idx(_object, i)).equals(share(function::array_get_idx(other._object, i))))
                return false;
        return true;
    }
    case fjson_type_object:
    {
        // With equal member counts, finding each of our names on the other side is enough,
        // whatever the order. Without this test {"a":1} would equal {"a":1,"b":2}.
        if (function::object_length(_object) != function::object_length(other._object)) return false;
        auto end = function::iter_end(_object);
        for (auto it = function::iter_begin(_object); !function::iter_equal(&it, &end); function::iter_next(&it))
        {
            fjson_object *found = nullptr;
            // The lookup result is checked apart from the value, since found is null for a member
            // holding null too: {"a":null} must not equal {"b":null}.
            if (!function::object_get_ex(other._object, function::iter_peek_name(&it), &found)) return false;
            if (!share(function::iter_peek_value(&it)).equals(share(found))) return false;
        }
        return true;
    }
    }
    return false;
}

// A new object is made for every kind but null. A shallow copy shares its members or elements with
// the source, so a change inside a nested container shows in both; a deep copy repeats the cloning
// down to the scalars.
Value Value::clone(bool deep) const
{
    switch (type())
    {
    case fjson_type_null:
        return Value();
    case fjson_type_boolean:
        return Value(function::get_boolean(_object));
    case fjson_type_int:
        return adopt(function::new_int64(function::get_int64(_object)));
    case fjson_type_double:
        return Value(function::get_double(_object));
    case fjson_type_string:
        return Value(function::get_string(_object), function::get_string_len(_object));
    case fjson_type_object:
    {
        Value result(fjson_type_object);
        auto end = function::iter_end(_object);
        for (auto it = function::iter_begin(_object); !function::iter_equal(&it, &end); function::iter_next(&it))
        {
            Value member = share(function::iter_peek_value(&it));
            // The new object takes over one reference, which function::get supplies; the temporary
            // clone or shared handle drops its own afterwards.
            function::object_add(result._object, function::iter_peek_name(&it),
                                 function::get((deep ? member.clone(true) : member)._object));
        }
        return result;
    }
    case fjson_type_array:
    {
        Value result(fjson_type_array);
        for (size_t i = 0, n = function::array_length(_object); i < n; ++i)
        {
            Value element = share(function::array_get_idx(_object, i));
            function::array_put_idx(result._object, i, function::get((deep ? element.clone(true) : element)._object));
        }
        return result;
    }
    }
    return Value();
}

namespace
{

// Bridges the library's C callback to the Processor passed as context; the result of process goes
// back to the library, which adds it up.
size_t dump2processor(void *context, const char *data, size_t size)
{
    return static_cast<Processor *>(context)->process(data, size);
}

/// Whether a string at or below `object` holds a NUL: the library's writer ends a string at its first one.
bool holdsNul(fjson_object *object)
{
    switch (function::get_type(object))
    {
    case fjson_type_string:
        // The search covers the stored length, as a C string function would stop at the very NUL
        // sought.
        return std::memchr(function::get_string(object), '\0', function::get_string_len(object)) != nullptr;
    case fjson_type_array:
        for (size_t i = 0, n = function::array_length(object); i < n; ++i)
            if (holdsNul(function::array_get_idx(object, i))) return true;
        return false;
    case fjson_type_object:
    {
        // Only values are searched: member names are NUL-terminated, so they cannot hold a NUL.
        auto end = function::iter_end(object);
        for (auto it = function::iter_begin(object); !function::iter_equal(&it, &end); function::iter_next(&it))
            if (holdsNul(function::iter_peek_value(&it))) return true;
        return false;
    }
    default:
        return false;
    }
}

/**
 * The library's text of `object`, except that every NUL in its strings is written as \u0000 instead of ending the
 * string: the containers on the way to such a string are written here, in the library's layout, and everything else
 * (names, numbers, the stretches of a string between its NULs, whole members without a NUL) by the library.
 */
class Writer
{
public:
    // The spacing used for containers written here is taken from the same flags the library gets,
    // so both parts of the output share one layout.
    Writer(Processor &processor, int flags, char *buffer, size_t size)
        : _processor(processor), _flags(flags), _buffer(buffer), _size(size),
          _spaced((flags & FJSON_TO_STRING_SPACED) != 0)
    {
    }

    size_t write(fjson_object *object)
    {
        if (!holdsNul(object)) return library(object);
        switch (function::get_type(object))
        {
        case fjson_type_string:
            return string(function::get_string(object), function::get_string_len(object));
        case fjson_type_array:
        {
            size_t total = text(_spaced ? "[ " : "[");
            for (size_t i = 0, n = function::array_length(object); i < n; ++i)
            {
                if (i > 0) total += text(_spaced ? ", " : ",");
                total += write(function::array_get_idx(object, i));
            }
            return total + text(_spaced ? " ]" : "]");
        }
        // Only objects arrive here: holdsNul is true for nothing but strings, arrays and objects,
        // and the first two have their own cases.
        default:
        {
            size_t total = text(_spaced ? "{ " : "{");
            bool first = true;
            auto end = function::iter_end(object);
            for (auto it = function::iter_begin(object); !function::iter_equal(&it, &end); function::iter_next(&it))
            {
                if (!first) total += text(_spaced ? ", " : ",");
                first = false;
                const char *name = function::iter_peek_name(&it);
                total += string(name, std::strlen(name));
                total += text(_spaced ? ": " : ":");
                total += write(function::iter_peek_value(&it));
            }
            return total + text(_spaced ? " }" : "}");
        }
        }
    }

private:
    size_t library(fjson_object *object)
    {
        // Library calls follow one another and never nest, so one buffer serves the whole tree.
        return function::dump_buffered(object, _flags, _buffer, _size, dump2processor, &_processor);
    }

    size_t text(const char *data) { return _processor.process(data, std::strlen(data)); }

    /// The library escapes each stretch between NULs; its quotes are dropped, one pair goes around the whole.
    size_t string(const char *data, size_t size)
    {
        size_t total = text("\"");
        // The bound includes size so that a string ending in NUL finishes properly: for a, NUL the
        // second round starts at 2, finds an empty stretch and no NUL, and leaves the loop.
        for (size_t start = 0; start <= size;)
        {
            const char *nul = static_cast<const char *>(std::memchr(data + start, '\0', size - start));
            const size_t stop = nul != nullptr ? static_cast<size_t>(nul - data) : size;
            // Neighbouring NULs, or one at either end, give an empty stretch, which needs no
            // output.
            if (stop > start)
            {
                std::string escaped;
                Value piece(data + start, stop - start);
                function::dump(piece.object(), append, &escaped);
                // The stretch is collected whole first, because its closing quote can only be
                // dropped once the end is known: "ab" with quotes is 4 bytes, of which 2 are
                // passed on from offset 1.
                total += _processor.process(escaped.data() + 1, escaped.size() - 2);
            }
            if (nul == nullptr) break;
            total += text("\\u0000");
            start = stop + 1;
        }
        return total + text("\"");
    }

    static size_t append(void *context, const char *data, size_t size)
    {
        static_cast<std::string *>(context)->append(data, size);
        return size;
    }

    // Processor and buffer are borrowed from dumpto, whose single expression the writer does not
    // outlive.
    Processor &_processor;
    int _flags;
    char *_buffer;
    size_t _size;
    bool _spaced;
};

} // namespace

size_t Value::dumpto(Processor &processor) const
{
    char buffer[1024];
    return Writer(processor, FJSON_TO_STRING_SPACED, buffer, sizeof buffer).write(_object);
}

size_t Value::dumpto(Processor &processor, char *buffer, size_t size) const
{
    return Writer(processor, FJSON_TO_STRING_PLAIN, buffer, size).write(_object);
}

namespace
{

/**
 * The thread's tokener, kept from one parse to the next: making one costs a large allocation (which makes malloc
 * gather its small free chunks first) and its string buffer grows again for every long string. One that read a large
 * text goes, so that no thread keeps that buffer.
 */
class Tokener
{
public:
    Tokener() = default;
    Tokener(const Tokener &) = delete;
    Tokener &operator=(const Tokener &) = delete;
    ~Tokener() { drop(); }

    // Returns a tokener ready for a new document, or null when none could be created.
    fjson_tokener *get()
    {
        if (_tokener == nullptr)
            _tokener = function::tokener_new();
        else
            function::tokener_reset(_tokener);
        return _tokener;
    }
    void done(size_t size)
    {
        // The limit is 1048576 bytes: a text of exactly that size keeps the tokener, one byte more
        // frees it.
        if (size > (1U << 20)) drop();
    }

private:
    void drop()
    {
        if (_tokener != nullptr) function::tokener_free(_tokener);
        // Clearing the pointer makes the next get create a new tokener and keeps the destructor
        // from freeing the old one again.
        _tokener = nullptr;
    }

    fjson_tokener *_tokener = nullptr;
};

} // namespace

Value parse(const char *text, size_t size)
{
    if (text == nullptr) return Value();
    if (size == 0) size = std::strlen(text);
    // One per thread, so parsing needs no lock; the thread's exit frees it.
    thread_local Tokener kept;
    fjson_tokener *tokener = kept.get();
    if (tokener == nullptr) return Value();
    Value result = Value::adopt(function::tokener_parse_ex(tokener, text, size));
    int state = function::tokener_get_error(tokener);
    if (state == fjson_tokener_continue)
    {
        // A number at the top level, such as 12, could go on, so the tokener waits for more; a
        // space ends it. Text that is really incomplete, such as [1, still does not succeed and
        // gives null.
        result = Value::adopt(function::tokener_parse_ex(tokener, " ", 1));
        if (function::tokener_get_error(tokener) != fjson_tokener_success) result = Value();
    }
    else if (state != fjson_tokener_success || !rest(tokener, text, size))
        result = Value();
    // the partial document of an incomplete text goes now, not with the next parse
    function::tokener_reset(tokener);
    // Comes after the last use of the tokener, as it may free it.
    kept.done(size);
    return result;
}

} // namespace Norvander::JSON
