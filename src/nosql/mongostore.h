#pragma once
#include "nosql/store.h"

#include <string>

namespace Norvander::NoSql::Mongo
{
struct mongoc_client_t;
struct mongoc_collection_t;
} // namespace Norvander::NoSql::Mongo

namespace Norvander::NoSql::Detail
{

/**
 * Entries as documents of one collection: the key (binary) as "_id", the value
 * (binary) and the expiry (64-bit integer, indexed). Over libmongoc and libbson,
 * opened at run time; one client per store object, as a client serves one thread.
 */
class MongoStore : public Store
{
public:
    MongoStore(std::string uri, std::string database, std::string collection);
    ~MongoStore() override;

    /// Throws the library's absence or the server's text (without the password).
    void open() override;
    std::optional<std::string> get(const std::string &key, int64_t now) override;
    void set(const std::string &key, std::string_view value, int64_t expiry) override;
    bool remove(const std::string &key) override;
    void purge(int64_t now) override;

private:
    void close();

    std::string _uri;
    std::string _database;
    std::string _name;
    Mongo::mongoc_client_t *_client = nullptr;
    Mongo::mongoc_collection_t *_collection = nullptr;
};

} // namespace Norvander::NoSql::Detail
