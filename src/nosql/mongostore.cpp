/*
 * Stores entries in a MongoDB collection through library functions bound at run time. Queries and
 * documents are first assembled as raw BSON bytes, then handed to the library as a parsed object
 * that frees itself. Reads go through a cursor, while replacing, removing and purging share one
 * bulk-write helper that takes the actual operation as a function pointer. Failures surface as
 * exceptions, thrown after the library objects of that call have been released. The client and
 * collection exist from opening until closing, so opening has to come before any other operation.
 */
#include "nosql/mongostore.h"

#include "dynamic/nosql.h"

// the declarations of the real types give their sizes; the functions come from dynamic/nosql.h
#include <bson/bson.h>

#include <cstring>
#include <stdexcept>

namespace Norvander::NoSql::Detail
{

namespace
{

/// A BSON document built by hand, as the bindings only take finished bytes.
class Document
{
public:
    // The length counts the payload alone, not the subtype byte that follows it. Keys and values
    // go through here as bytes, so embedded NULs survive.
    Document &binary(const char *name, std::string_view bytes)
    {
        element(0x05, name);
        number(static_cast<int32_t>(bytes.size()));
        _bytes += '\0'; // generic binary subtype
        _bytes.append(bytes);
        return *this;
    }
    // Written lowest byte first whatever the byte order of the host. The cast to unsigned keeps
    // the shifts free of sign extension for negative values.
    Document &int64(const char *name, int64_t value)
    {
        element(0x12, name);
        for (int i = 0; i < 8; ++i)
            _bytes += static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xff);
        return *this;
    }
    Document &int32(const char *name, int32_t value)
    {
        element(0x10, name);
        number(value);
        return *this;
    }
    // The inner bytes already carry their own length and terminator, so nothing but the type and
    // name is put in front.
    Document &document(const char *name, const Document &inner)
    {
        element(0x03, name);
        _bytes += inner.bytes();
        return *this;
    }
    /// The finished document: its length, the elements, the terminating NUL.
    std::string bytes() const
    {
        // The scratch document serves as a buffer for the length prefix, which leaves this one
        // unchanged and open to further elements.
        Document whole;
        // The 5 extra bytes are the length field itself (4) and the closing NUL (1). For the index
        // keys {expire: 1} the element takes 1 + 7 + 4 = 12 bytes, so the length written is 17.
        whole.number(static_cast<int32_t>(_bytes.size() + 5));
        return whole._bytes + _bytes + '\0';
    }

private:
    void element(char type, const char *name)
    {
        _bytes += type;
        // Element names end with a NUL in BSON, hence the one byte beyond strlen.
        _bytes.append(name, strlen(name) + 1);
    }
    void number(int32_t value)
    {
        for (int i = 0; i < 4; ++i)
            _bytes += static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xff);
    }
    std::string _bytes;
};

/// A document of the library's, freed when it goes.
class Bson
{
public:
    explicit Bson(const Document &document)
    {
        std::string bytes = document.bytes();
        // The library copies the bytes into its own document, so the local string may go when the
        // constructor returns. It answers null for data whose length does not fit, and that
        // becomes an exception.
        _bson = Mongo::bson_new_from_data(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
        if (_bson == nullptr) throw std::runtime_error("cannot build a bson document");
    }
    // Not copyable, since two owners would destroy the same document twice.
    Bson(const Bson &) = delete;
    Bson &operator=(const Bson &) = delete;
    ~Bson() { Mongo::bson_destroy(_bson); }
    const Mongo::bson_t *get() const { return _bson; }

private:
    Mongo::bson_t *_bson;
};

// The run-time bindings declare their own opaque names for the library's types. The real struct is
// what gets allocated on the stack, and its pointer is converted for the call.
Mongo::bson_error_t *cast(::bson_error_t *error)
{
    return reinterpret_cast<Mongo::bson_error_t *>(error);
}

/// The server's text, with the password of the address taken out.
[[noreturn]] void fail(const ::bson_error_t &error, const std::string &uri)
{
    std::string message = error.message;
    size_t scheme = uri.find("://");
    size_t at = uri.rfind('@');
    size_t colon = uri.find(':', scheme + 3);
    if (scheme != std::string::npos && at != std::string::npos && colon < at)
    {
        std::string password = uri.substr(colon + 1, at - colon - 1);
        for (size_t found; !password.empty() && (found = message.find(password)) != std::string::npos;)
            message.replace(found, password.size(), "***");
    }
    throw std::runtime_error(message.empty() ? "mongodb operation failed" : message);
}

/// Runs one write; the number of documents it removed, when that is asked for.
int32_t write(Mongo::mongoc_collection_t *collection, const std::string &uri,
              void (*add)(Mongo::mongoc_bulk_operation_t *, const Bson &, const Bson *), const Bson &selector,
              const Bson *document)
{
    Mongo::mongoc_bulk_operation_t *bulk = Mongo::mongoc_collection_create_bulk_operation(collection, true, nullptr);
    if (bulk == nullptr) throw std::runtime_error("mongodb operation failed");
    // The callbacks passed in capture nothing, so they convert to plain function pointers;
    // selector and document therefore travel as arguments. The document is null for removals.
    add(bulk, selector, document);
    ::bson_t reply;
    ::bson_error_t error;
    auto *replied = reinterpret_cast<Mongo::bson_t *>(&reply);
    uint32_t done = Mongo::mongoc_bulk_operation_execute(bulk, replied, cast(&error));
    // The bulk operation is released before the result is looked at, so both the normal return and
    // the exception below leave nothing behind.
    Mongo::mongoc_bulk_operation_destroy(bulk);
    int32_t removed = 0;
    ::bson_iter_t iter;
    auto *iterator = reinterpret_cast<Mongo::bson_iter_t *>(&iter);
    // The count stays 0 when the reply has no such field or holds it in another type.
    if (done != 0 && Mongo::bson_iter_init_find(iterator, replied, "nRemoved") &&
        Mongo::bson_iter_type(iterator) == BSON_TYPE_INT32)
        removed = Mongo::bson_iter_int32(iterator);
    // The reply has to be destroyed after failed writes too, and fail() does not return, so this
    // comes first. The error text lives in its own struct and is still there afterwards.
    Mongo::bson_destroy(replied);
    if (done == 0) fail(error, uri);
    return removed;
}

} // namespace

MongoStore::MongoStore(std::string uri, std::string database, std::string collection)
    : _uri(std::move(uri)), _database(std::move(database)), _name(std::move(collection))
{
}

MongoStore::~MongoStore()
{
    close();
}

void MongoStore::close()
{
    // The collection was obtained from the client and has to go before it. Both pointers are null
    // until opened and again after closing, so a second call, or the destructor of a store never
    // opened, makes no library call.
    if (_collection != nullptr) Mongo::mongoc_collection_destroy(_collection);
    if (_client != nullptr) Mongo::mongoc_client_destroy(_client);
    _collection = nullptr;
    _client = nullptr;
}

void MongoStore::open()
{
    // each throws its own text while its library is missing
    Mongo::libmongo();
    Mongo::libbson();
    // Drops the handles of an earlier open, so that reopening does not leak them.
    close();
    _client = Mongo::mongoc_client_new(_uri.c_str());
    if (_client == nullptr) throw std::runtime_error("invalid mongodb address");
    _collection = Mongo::mongoc_client_get_collection(_client, _database.c_str(), _name.c_str());
    // the first command reaches the server: a refused connection shows here
    Bson keys(Document().int32("expire", 1));
    ::bson_error_t error;
    if (!Mongo::mongoc_collection_create_index(_collection, keys.get(), nullptr, cast(&error))) fail(error, _uri);
}

std::optional<std::string> MongoStore::get(const std::string &key, int64_t now)
{
    Bson query(Document().binary("_id", key));
    // The numbers are flags, skip, limit and batch size: one document at most, as "_id" is unique.
    Mongo::mongoc_cursor_t *cursor =
        Mongo::mongoc_collection_find(_collection, 0, 0, 1, 0, query.get(), nullptr, nullptr);
    if (cursor == nullptr) throw std::runtime_error("mongodb query failed");
    std::optional<std::string> value;
    const Mongo::bson_t *found = nullptr;
    int64_t expiry = 0;
    if (Mongo::mongoc_cursor_next(cursor, &found))
    {
        ::bson_iter_t iter;
        auto *iterator = reinterpret_cast<Mongo::bson_iter_t *>(&iter);
        // The field is accepted as a 64-bit integer, the type set() writes. Without it the expiry
        // stays 0, which means the entry does not expire.
        if (Mongo::bson_iter_init_find(iterator, found, "expire") && Mongo::bson_iter_type(iterator) == BSON_TYPE_INT64)
            expiry = Mongo::bson_iter_int64(iterator);
        if (Mongo::bson_iter_init_find(iterator, found, "value") && Mongo::bson_iter_type(iterator) == BSON_TYPE_BINARY)
        {
            int subtype = 0;
            uint32_t length = 0;
            const uint8_t *data = nullptr;
            Mongo::bson_iter_binary(iterator, &subtype, &length, &data);
            // The data points into the document the cursor holds, so it is copied before the
            // cursor is destroyed.
            value.emplace(reinterpret_cast<const char *>(data), length);
        }
    }
    ::bson_error_t error;
    // The cursor yields nothing both when no document matches and when the query fails; asking for
    // the error tells the two apart.
    bool broken = Mongo::mongoc_cursor_error(cursor, cast(&error));
    Mongo::mongoc_cursor_destroy(cursor);
    if (broken) fail(error, _uri);
    // The expiry second itself counts as expired: with an expiry of 100 the value is returned at
    // 99 and withheld at 100. The document stays in the collection until purge() or an overwrite.
    if (expiry > 0 && expiry <= now) return std::nullopt;
    return value;
}

void MongoStore::set(const std::string &key, std::string_view value, int64_t expiry)
{
    Bson selector(Document().binary("_id", key));
    Bson document(Document().binary("_id", key).binary("value", value).int64("expire", expiry));
    // The final true in the replacement makes it an upsert: a new key is inserted, an existing one
    // replaced whole, including its expiry.
    write(
        _collection, _uri,
        [](Mongo::mongoc_bulk_operation_t *bulk, const Bson &selector, const Bson *document)
        { Mongo::mongoc_bulk_operation_replace_one(bulk, selector.get(), document->get(), true); },
        selector, &document);
}

bool MongoStore::remove(const std::string &key)
{
    Bson selector(Document().binary("_id", key));
    return write(
               _collection, _uri,
               [](Mongo::mongoc_bulk_operation_t *bulk, const Bson &selector, const Bson *)
               { Mongo::mongoc_bulk_operation_remove_one(bulk, selector.get()); },
               selector, nullptr) > 0;
}

void MongoStore::purge(int64_t now)
{
    // Matches the same range get() treats as expired, 0 < expire <= now. The lower bound spares
    // entries stored with 0.
    Bson selector(Document().document("expire", Document().int64("$gt", 0).int64("$lte", now)));
    write(
        _collection, _uri,
        [](Mongo::mongoc_bulk_operation_t *bulk, const Bson &selector, const Bson *)
        { Mongo::mongoc_bulk_operation_remove(bulk, selector.get()); },
        selector, nullptr);
}

} // namespace Norvander::NoSql::Detail
