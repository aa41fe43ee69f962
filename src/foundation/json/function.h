#pragma once
/*
 * The libfastjson entry points the JSON model uses, one forwarder each. Nothing
 * else in the component calls the library directly, so the set of entry points
 * we depend on stays visible in one place.
 */
#include <libfastjson/json.h>

#include <cstddef>
#include <cstdint>

namespace Norvander::JSON::function
{

/// The library is linked at build time and therefore always present.
inline bool available()
{
    return true;
}

inline fjson_tokener *tokener_new()
{
    return fjson_tokener_new();
}
/// Returns the completed top-level value with one new reference, or null.
inline fjson_object *tokener_parse_ex(fjson_tokener *tokener, const char *text, size_t size)
{
    return fjson_tokener_parse_ex(tokener, text, static_cast<int>(size));
}
inline void tokener_reset(fjson_tokener *tokener)
{
    fjson_tokener_reset(tokener);
}
inline int tokener_get_error(fjson_tokener *tokener)
{
    return fjson_tokener_get_error(tokener);
}
inline const char *tokener_error_desc(int error)
{
    return fjson_tokener_error_desc(static_cast<fjson_tokener_error>(error));
}
inline void tokener_free(fjson_tokener *tokener)
{
    fjson_tokener_free(tokener);
}

inline void put(fjson_object *object)
{
    if (object != nullptr) fjson_object_put(object);
}
inline fjson_object *get(fjson_object *object)
{
    return object != nullptr ? fjson_object_get(object) : nullptr;
}
inline fjson_type get_type(fjson_object *object)
{
    return fjson_object_get_type(object);
}

inline fjson_object *new_boolean(bool value)
{
    return fjson_object_new_boolean(value ? 1 : 0);
}
inline fjson_object *new_int(int32_t value)
{
    return fjson_object_new_int(value);
}
inline fjson_object *new_int64(int64_t value)
{
    return fjson_object_new_int64(value);
}
inline fjson_object *new_double(double value)
{
    return fjson_object_new_double(value);
}
inline fjson_object *new_string(const char *text)
{
    return fjson_object_new_string(text);
}
inline fjson_object *new_string_len(const char *text, size_t size)
{
    return fjson_object_new_string_len(text, static_cast<int>(size));
}

inline int64_t get_int64(fjson_object *object)
{
    return fjson_object_get_int64(object);
}
inline double get_double(fjson_object *object)
{
    return fjson_object_get_double(object);
}
inline bool get_boolean(fjson_object *object)
{
    return fjson_object_get_boolean(object) != 0;
}
inline const char *get_string(fjson_object *object)
{
    return fjson_object_get_string(object);
}
inline size_t get_string_len(fjson_object *object)
{
    return static_cast<size_t>(fjson_object_get_string_len(object));
}

inline fjson_object *new_object()
{
    return fjson_object_new_object();
}
inline size_t object_length(fjson_object *object)
{
    return static_cast<size_t>(fjson_object_object_length(object));
}
/// Takes over the caller's reference to `value`.
inline void object_add(fjson_object *object, const char *name, fjson_object *value)
{
    fjson_object_object_add(object, name, value);
}
/// As object_add for a name the object does not have yet, which is not looked for: a second one would be a duplicate.
inline void object_add_new(fjson_object *object, const char *name, fjson_object *value)
{
    fjson_object_object_add_ex(object, name, value, FJSON_OBJECT_ADD_KEY_IS_NEW);
}
inline void object_del(fjson_object *object, const char *name)
{
    fjson_object_object_del(object, name);
}
/// The value is borrowed into `out`; false for every non-object.
inline bool object_get_ex(fjson_object *object, const char *name, fjson_object **out)
{
    if (get_type(object) != fjson_type_object) return false;
    return fjson_object_object_get_ex(object, name, out) != 0;
}

inline fjson_object_iterator iter_begin(fjson_object *object)
{
    return fjson_object_iter_begin(object);
}
inline fjson_object_iterator iter_end(fjson_object *object)
{
    return fjson_object_iter_end(object);
}
inline void iter_next(fjson_object_iterator *iterator)
{
    fjson_object_iter_next(iterator);
}
inline const char *iter_peek_name(const fjson_object_iterator *iterator)
{
    return fjson_object_iter_peek_name(iterator);
}
inline fjson_object *iter_peek_value(const fjson_object_iterator *iterator)
{
    return fjson_object_iter_peek_value(iterator);
}
inline bool iter_equal(const fjson_object_iterator *a, const fjson_object_iterator *b)
{
    return fjson_object_iter_equal(a, b) != 0;
}

inline fjson_object *new_array()
{
    return fjson_object_new_array();
}
inline size_t array_length(fjson_object *array)
{
    return static_cast<size_t>(fjson_object_array_length(array));
}
/// Takes over the reference; past the end the array grows and the gap holds nulls.
inline void array_put_idx(fjson_object *array, size_t index, fjson_object *value)
{
    fjson_object_array_put_idx(array, static_cast<int>(index), value);
}
/// Inserts before `index`; the library has no insert, so the tail is moved up one by one.
void array_add_idx(fjson_object *array, int index, fjson_object *value);
inline fjson_object *array_get_idx(fjson_object *array, size_t index)
{
    return fjson_object_array_get_idx(array, static_cast<int>(index));
}
/// An index out of range changes nothing.
inline void array_del_idx(fjson_object *array, size_t index)
{
    if (index < array_length(array)) fjson_object_array_del_idx(array, static_cast<int>(index));
}

inline const char *to_json_string(fjson_object *object)
{
    return fjson_object_to_json_string(object);
}
inline size_t dump(fjson_object *object, fjson_write_fn *callback, void *context)
{
    return fjson_object_dump(object, callback, context);
}
inline size_t dump_buffered(fjson_object *object, int flags, char *buffer, size_t size, fjson_write_fn *callback,
                            void *context)
{
    return fjson_object_dump_buffered(object, flags, buffer, size, callback, context);
}
inline size_t size(fjson_object *object)
{
    return fjson_object_size(object);
}

} // namespace Norvander::JSON::function
