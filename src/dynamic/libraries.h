#pragma once
/*
 * The candidate file names of every optional library but OpenSSL (whose list is
 * the OpenSSL loader's), most preferred first, each null-terminated. The users
 * hand them to Dynamic::Library, which opens the first that loads.
 */
namespace Norvander::Dynamic::Versions
{

extern const char *mysql[];
extern const char *sqlite[];
extern const char *postgresql[];
extern const char *couchbase[];
extern const char *couchbaseLibev[];
extern const char *mongoc[];
extern const char *bson[];
extern const char *xml2[];
extern const char *zlib[];
extern const char *lz4[];
extern const char *zip[];
extern const char *magic[];
extern const char *idn[];
extern const char *uuid[];
extern const char *magickWand[];

} // namespace Norvander::Dynamic::Versions
