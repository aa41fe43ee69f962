#pragma once
/*
 * The key-value store's client libraries opened at run time: libcouchbase with
 * its libev I/O plug-in, and libmongoc with libbson. Couchbase is opened once
 * on first use; the MongoDB accessors throw while their library is missing and
 * so try again on every use. Entry points bound on first call; the client types
 * are opaque here, enumerations are passed as int. Any thread.
 */
#include "dynamic/entrypoint.h"

#include <cstddef>
#include <cstdint>

namespace Norvander::NoSql::Couchbase
{

struct lcb_st;
using lcb_t = lcb_st *;
using lcb_error_t = int;
struct lcb_create_st;
struct lcb_io_opt_st;
struct lcb_get_resp_t;
struct lcb_store_resp_t;
struct lcb_remove_resp_t;
struct lcb_get_cmd_t;
struct lcb_store_cmd_t;
struct lcb_remove_cmd_t;
using lcb_bootstrap_callback = void (*)(lcb_t, lcb_error_t);
using lcb_get_callback = void (*)(lcb_t, const void *cookie, lcb_error_t, const lcb_get_resp_t *);
using lcb_store_callback = void (*)(lcb_t, const void *cookie, int operation, lcb_error_t, const lcb_store_resp_t *);
using lcb_remove_callback = void (*)(lcb_t, const void *cookie, lcb_error_t, const lcb_remove_resp_t *);

const Dynamic::Library &lib();
const Dynamic::Library &libev();
/// Both libcouchbase and its libev plug-in loaded.
bool available();

template <Dynamic::Symbol Name, typename Sig> constexpr auto entry = &Dynamic::Required<lib, Name, Sig>::call;

// clang-format off
inline constexpr auto lcb_create = entry<"lcb_create", lcb_error_t(lcb_t *, const lcb_create_st *)>;
inline constexpr auto lcb_connect = entry<"lcb_connect", lcb_error_t(lcb_t)>;
inline constexpr auto lcb_destroy = entry<"lcb_destroy", void(lcb_t)>;
inline constexpr auto lcb_destroy_async = entry<"lcb_destroy_async", void(lcb_t, const void *)>;
inline constexpr auto lcb_set_cookie = entry<"lcb_set_cookie", void(lcb_t, const void *)>;
inline constexpr auto lcb_get_cookie = entry<"lcb_get_cookie", const void *(lcb_t)>;
inline constexpr auto lcb_set_bootstrap_callback = entry<"lcb_set_bootstrap_callback",
    lcb_bootstrap_callback(lcb_t, lcb_bootstrap_callback)>;
inline constexpr auto lcb_set_get_callback = entry<"lcb_set_get_callback", lcb_get_callback(lcb_t, lcb_get_callback)>;
inline constexpr auto lcb_set_store_callback = entry<"lcb_set_store_callback",
    lcb_store_callback(lcb_t, lcb_store_callback)>;
inline constexpr auto lcb_set_remove_callback = entry<"lcb_set_remove_callback",
    lcb_remove_callback(lcb_t, lcb_remove_callback)>;
inline constexpr auto lcb_get = entry<"lcb_get",
    lcb_error_t(lcb_t, const void *cookie, size_t count, const lcb_get_cmd_t *const *)>;
inline constexpr auto lcb_store = entry<"lcb_store",
    lcb_error_t(lcb_t, const void *cookie, size_t count, const lcb_store_cmd_t *const *)>;
inline constexpr auto lcb_remove = entry<"lcb_remove",
    lcb_error_t(lcb_t, const void *cookie, size_t count, const lcb_remove_cmd_t *const *)>;
inline constexpr auto lcb_strerror = entry<"lcb_strerror", const char *(lcb_t, lcb_error_t)>;
inline constexpr auto lcb_create_libev_io_opts = &Dynamic::Required<libev, "lcb_create_libev_io_opts",
    lcb_error_t(int version, lcb_io_opt_st **, void *loop)>::call;
// clang-format on

} // namespace Norvander::NoSql::Couchbase

namespace Norvander::NoSql::Mongo
{

struct mongoc_client_t;
struct mongoc_collection_t;
struct mongoc_index_opt_t;
struct mongoc_bulk_operation_t;
struct mongoc_write_concern_t;
struct mongoc_cursor_t;
struct mongoc_read_prefs_t;
struct bson_t;
struct bson_iter_t;
struct bson_error_t;
struct bson_value_t;

/// libmongoc: throws "mongodb library (libmongoc-1.0) could not be loaded"; runs mongoc_init and mongoc_cleanup.
class MongoLibrary : public Dynamic::Library
{
public:
    MongoLibrary();
    ~MongoLibrary() override;
};

/// libbson: throws "bson library (libbson-1.0) could not be loaded".
class BsonLibrary : public Dynamic::Library
{
public:
    BsonLibrary();
};

const Dynamic::Library &libmongo();
const Dynamic::Library &libbson();
/// Both loaded; false (not an exception) when either is missing.
bool available();

template <Dynamic::Symbol Name, typename Sig> constexpr auto mongo = &Dynamic::Required<libmongo, Name, Sig>::call;
template <Dynamic::Symbol Name, typename Sig> constexpr auto bson = &Dynamic::Required<libbson, Name, Sig>::call;

// clang-format off
inline constexpr auto mongoc_client_new = mongo<"mongoc_client_new", mongoc_client_t *(const char *uri)>;
inline constexpr auto mongoc_client_destroy = mongo<"mongoc_client_destroy", void(mongoc_client_t *)>;
inline constexpr auto mongoc_client_get_collection = mongo<"mongoc_client_get_collection",
    mongoc_collection_t *(mongoc_client_t *, const char *database, const char *collection)>;
inline constexpr auto mongoc_collection_create_index = mongo<"mongoc_collection_create_index",
    bool(mongoc_collection_t *, const bson_t *keys, const mongoc_index_opt_t *, bson_error_t *)>;
inline constexpr auto mongoc_collection_destroy = mongo<"mongoc_collection_destroy", void(mongoc_collection_t *)>;
inline constexpr auto mongoc_index_opt_init = mongo<"mongoc_index_opt_init", void(mongoc_index_opt_t *)>;
inline constexpr auto mongoc_collection_create_bulk_operation = mongo<"mongoc_collection_create_bulk_operation",
    mongoc_bulk_operation_t *(mongoc_collection_t *, bool ordered, const mongoc_write_concern_t *)>;
inline constexpr auto mongoc_bulk_operation_remove = mongo<"mongoc_bulk_operation_remove",
    void(mongoc_bulk_operation_t *, const bson_t *selector)>;
inline constexpr auto mongoc_bulk_operation_remove_one = mongo<"mongoc_bulk_operation_remove_one",
    void(mongoc_bulk_operation_t *, const bson_t *selector)>;
inline constexpr auto mongoc_bulk_operation_replace_one = mongo<"mongoc_bulk_operation_replace_one",
    void(mongoc_bulk_operation_t *, const bson_t *selector, const bson_t *document, bool upsert)>;
inline constexpr auto mongoc_bulk_operation_execute = mongo<"mongoc_bulk_operation_execute",
    uint32_t(mongoc_bulk_operation_t *, bson_t *reply, bson_error_t *)>;
inline constexpr auto mongoc_bulk_operation_destroy = mongo<"mongoc_bulk_operation_destroy",
    void(mongoc_bulk_operation_t *)>;
inline constexpr auto mongoc_collection_find = mongo<"mongoc_collection_find",
    mongoc_cursor_t *(mongoc_collection_t *, int flags, uint32_t skip, uint32_t limit, uint32_t batch,
                      const bson_t *query, const bson_t *fields, const mongoc_read_prefs_t *)>;
inline constexpr auto mongoc_cursor_next = mongo<"mongoc_cursor_next", bool(mongoc_cursor_t *, const bson_t **)>;
inline constexpr auto mongoc_cursor_error = mongo<"mongoc_cursor_error", bool(mongoc_cursor_t *, bson_error_t *)>;
inline constexpr auto mongoc_cursor_destroy = mongo<"mongoc_cursor_destroy", void(mongoc_cursor_t *)>;

inline constexpr auto bson_new_from_data = bson<"bson_new_from_data", bson_t *(const uint8_t *, size_t)>;
inline constexpr auto bson_destroy = bson<"bson_destroy", void(bson_t *)>;
inline constexpr auto bson_count_keys = bson<"bson_count_keys", uint32_t(const bson_t *)>;
inline constexpr auto bson_as_json = bson<"bson_as_json", char *(const bson_t *, size_t *length)>;
inline constexpr auto bson_free = bson<"bson_free", void(void *)>;
inline constexpr auto bson_uint32_to_string = bson<"bson_uint32_to_string",
    size_t(uint32_t, const char **text, char *buffer, size_t size)>;
inline constexpr auto bson_append_utf8 = bson<"bson_append_utf8",
    bool(bson_t *, const char *key, int keyLength, const char *value, int length)>;
inline constexpr auto bson_append_int64 = bson<"bson_append_int64",
    bool(bson_t *, const char *key, int keyLength, int64_t)>;
inline constexpr auto bson_append_date_time = bson<"bson_append_date_time",
    bool(bson_t *, const char *key, int keyLength, int64_t milliseconds)>;
inline constexpr auto bson_append_binary = bson<"bson_append_binary",
    bool(bson_t *, const char *key, int keyLength, int subtype, const uint8_t *, uint32_t length)>;
inline constexpr auto bson_append_array = bson<"bson_append_array",
    bool(bson_t *, const char *key, int keyLength, const bson_t *)>;
inline constexpr auto bson_append_document = bson<"bson_append_document",
    bool(bson_t *, const char *key, int keyLength, const bson_t *)>;
inline constexpr auto bson_append_regex = bson<"bson_append_regex",
    bool(bson_t *, const char *key, int keyLength, const char *regex, const char *options)>;
inline constexpr auto bson_iter_init = bson<"bson_iter_init", bool(bson_iter_t *, const bson_t *)>;
inline constexpr auto bson_iter_init_find = bson<"bson_iter_init_find",
    bool(bson_iter_t *, const bson_t *, const char *key)>;
inline constexpr auto bson_iter_next = bson<"bson_iter_next", bool(bson_iter_t *)>;
inline constexpr auto bson_iter_key = bson<"bson_iter_key", const char *(const bson_iter_t *)>;
inline constexpr auto bson_iter_type = bson<"bson_iter_type", int(const bson_iter_t *)>;
inline constexpr auto bson_iter_value = bson<"bson_iter_value", const bson_value_t *(bson_iter_t *)>;
inline constexpr auto bson_iter_utf8 = bson<"bson_iter_utf8", const char *(const bson_iter_t *, uint32_t *length)>;
inline constexpr auto bson_iter_int32 = bson<"bson_iter_int32", int32_t(const bson_iter_t *)>;
inline constexpr auto bson_iter_int64 = bson<"bson_iter_int64", int64_t(const bson_iter_t *)>;
inline constexpr auto bson_iter_binary = bson<"bson_iter_binary",
    void(const bson_iter_t *, int *subtype, uint32_t *length, const uint8_t **binary)>;
inline constexpr auto bson_iter_array = bson<"bson_iter_array",
    void(const bson_iter_t *, uint32_t *length, const uint8_t **array)>;
// clang-format on

} // namespace Norvander::NoSql::Mongo
