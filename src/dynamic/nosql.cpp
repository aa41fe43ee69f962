#include "dynamic/nosql.h"

#include "dynamic/libraries.h"

#include <stdexcept>

namespace Norvander::NoSql
{

const Dynamic::Library &Couchbase::lib()
{
    static const Dynamic::Library object(Dynamic::Versions::couchbase);
    return object;
}

const Dynamic::Library &Couchbase::libev()
{
    static const Dynamic::Library object(Dynamic::Versions::couchbaseLibev);
    return object;
}

bool Couchbase::available()
{
    return lib().valid() && libev().valid();
}

Mongo::MongoLibrary::MongoLibrary() : Dynamic::Library(Dynamic::Versions::mongoc)
{
    if (!valid()) throw std::runtime_error("mongodb library (libmongoc-1.0) could not be loaded");
    Dynamic::Function<void()> init(*this, "mongoc_init");
    init();
}

Mongo::MongoLibrary::~MongoLibrary()
{
    // A destructor must not throw: a library without it is left as it is.
    try
    {
        Dynamic::OptionalFunction<void()> cleanup(*this, "mongoc_cleanup");
        if (cleanup.valid()) cleanup();
    }
    catch (...)
    {
    }
}

Mongo::BsonLibrary::BsonLibrary() : Dynamic::Library(Dynamic::Versions::bson)
{
    if (!valid()) throw std::runtime_error("bson library (libbson-1.0) could not be loaded");
}

const Dynamic::Library &Mongo::libmongo()
{
    static const MongoLibrary object;
    return object;
}

const Dynamic::Library &Mongo::libbson()
{
    static const BsonLibrary object;
    return object;
}

bool Mongo::available()
{
    try
    {
        return libmongo().valid() && libbson().valid();
    }
    catch (const std::runtime_error &)
    {
        return false;
    }
}

} // namespace Norvander::NoSql
