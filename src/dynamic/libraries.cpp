#include "dynamic/libraries.h"

namespace Norvander::Dynamic::Versions
{

const char *mysql[] = {"libmariadb.so.3",
                       "libmariadb.so",
                       "libmysqlclient.so.21",
                       "libmysqlclient.so.21.2",
                       "libmysqlclient.so.21.2.42",
                       "libmysqlclient.so.21.2.32",
                       "libmysqlclient.so.20",
                       "libmysqlclient.so.20.3",
                       "libmysqlclient.so.20.3.28",
                       "libmysqlclient.so.20.3.6",
                       "libmysqlclient.so.20.3.5",
                       "libmysqlclient.so.20.3.4",
                       "libmysqlclient.so.20.3.3",
                       "libmysqlclient.so.20.3.2",
                       "libmysqlclient.so.20.3.1",
                       "libmysqlclient.so.20.2",
                       "libmysqlclient.so.20.2.1",
                       "libmysqlclient_r.so",
                       "libmysqlclient_r.so.18",
                       "libmysqlclient_r.so.18.1",
                       "libmysqlclient_r.so.18.1.0",
                       "libmysqlclient_r.so.18.0",
                       "libmysqlclient_r.so.18.0.0",
                       "libmysqlclient_r.so.17",
                       "libmysqlclient_r.so.17.0",
                       "libmysqlclient_r.so.17.0.0",
                       "libmysqlclient_r.so.16",
                       "libmysqlclient_r.so.16.0",
                       "libmysqlclient_r.so.16.0.0",
                       "libmysqlclient.so",
                       nullptr};
const char *sqlite[] = {"libsqlite3.so", "libsqlite3.so.0", "libsqlite3.so.0.8.6", nullptr};
const char *postgresql[] = {"libpq.so",      "libpq.so.5",   "libpq.so.5.16", "libpq.so.5.14",
                            "libpq.so.5.12", "libpq.so.5.9", "libpq.so.5.8",  "libpq.so.5.7",
                            "libpq.so.5.6",  "libpq.so.5.5", "libpq.so.5.4",  nullptr};
// Every 2.0 patch level from 2.0.71 down to 2.0.0.
const char *couchbase[] = {
    "libcouchbase.so",        "libcouchbase.so.2",      "libcouchbase.so.2.0",    "libcouchbase.so.2.0.71",
    "libcouchbase.so.2.0.70", "libcouchbase.so.2.0.69", "libcouchbase.so.2.0.68", "libcouchbase.so.2.0.67",
    "libcouchbase.so.2.0.66", "libcouchbase.so.2.0.65", "libcouchbase.so.2.0.64", "libcouchbase.so.2.0.63",
    "libcouchbase.so.2.0.62", "libcouchbase.so.2.0.61", "libcouchbase.so.2.0.60", "libcouchbase.so.2.0.59",
    "libcouchbase.so.2.0.58", "libcouchbase.so.2.0.57", "libcouchbase.so.2.0.56", "libcouchbase.so.2.0.55",
    "libcouchbase.so.2.0.54", "libcouchbase.so.2.0.53", "libcouchbase.so.2.0.52", "libcouchbase.so.2.0.51",
    "libcouchbase.so.2.0.50", "libcouchbase.so.2.0.49", "libcouchbase.so.2.0.48", "libcouchbase.so.2.0.47",
    "libcouchbase.so.2.0.46", "libcouchbase.so.2.0.45", "libcouchbase.so.2.0.44", "libcouchbase.so.2.0.43",
    "libcouchbase.so.2.0.42", "libcouchbase.so.2.0.41", "libcouchbase.so.2.0.40", "libcouchbase.so.2.0.39",
    "libcouchbase.so.2.0.38", "libcouchbase.so.2.0.37", "libcouchbase.so.2.0.36", "libcouchbase.so.2.0.35",
    "libcouchbase.so.2.0.34", "libcouchbase.so.2.0.33", "libcouchbase.so.2.0.32", "libcouchbase.so.2.0.31",
    "libcouchbase.so.2.0.30", "libcouchbase.so.2.0.29", "libcouchbase.so.2.0.28", "libcouchbase.so.2.0.27",
    "libcouchbase.so.2.0.26", "libcouchbase.so.2.0.25", "libcouchbase.so.2.0.24", "libcouchbase.so.2.0.23",
    "libcouchbase.so.2.0.22", "libcouchbase.so.2.0.21", "libcouchbase.so.2.0.20", "libcouchbase.so.2.0.19",
    "libcouchbase.so.2.0.18", "libcouchbase.so.2.0.17", "libcouchbase.so.2.0.16", "libcouchbase.so.2.0.15",
    "libcouchbase.so.2.0.14", "libcouchbase.so.2.0.13", "libcouchbase.so.2.0.12", "libcouchbase.so.2.0.11",
    "libcouchbase.so.2.0.10", "libcouchbase.so.2.0.9",  "libcouchbase.so.2.0.8",  "libcouchbase.so.2.0.7",
    "libcouchbase.so.2.0.6",  "libcouchbase.so.2.0.5",  "libcouchbase.so.2.0.4",  "libcouchbase.so.2.0.3",
    "libcouchbase.so.2.0.2",  "libcouchbase.so.2.0.1",  "libcouchbase.so.2.0.0",  nullptr};
const char *couchbaseLibev[] = {"libcouchbase_libev.so", nullptr};
const char *mongoc[] = {"libmongoc-1.0.so", "libmongoc-1.0.so.0", "libmongoc-1.0.so.0.0.0", nullptr};
const char *bson[] = {"libbson-1.0.so", "libbson-1.0.so.0", "libbson-1.0.so.0.0.0", nullptr};
const char *xml2[] = {"libxml2.so",
                      "libxml2.so.2",
                      "libxml2.so.2.9",
                      "libxml2.so.2.9.14",
                      "libxml2.so.2.9.13",
                      "libxml2.so.2.9.10",
                      "libxml2.so.2.9.4",
                      "libxml2.so.2.9.3",
                      "libxml2.so.2.9.2",
                      "libxml2.so.2.9.1",
                      nullptr};
const char *zlib[] = {"libz.so",       "libz.so.1",       "libz.so.1.3", "libz.so.1.2.11",
                      "libz.so.1.2.8", "libz.so.1.2.3.4", nullptr};
const char *lz4[] = {"liblz4.so",       "liblz4.so.1",     "liblz4.so.1.9.4", "liblz4.so.1.9.3",
                     "liblz4.so.1.9.2", "liblz4.so.1.7.1", "liblz4.so.1.3.0", nullptr};
const char *zip[] = {"libzip.so",   "libzip.so.4",     "libzip.so.4.0", "libzip.so.4.0.0",
                     "libzip.so.2", "libzip.so.2.1.0", nullptr};
const char *magic[] = {"libmagic.so", "libmagic.so.1", "libmagic.so.1.0", "libmagic.so.1.0.0", nullptr};
const char *idn[] = {"libidn.so",         "libidn.so.11",      "libidn.so.12",     "libidn.so.12.6.5",
                     "libidn.so.12.6.3",  "libidn.so.12.6",    "libidn.so.12",     "libidn.so.11.6.16",
                     "libidn.so.11.6.15", "libidn.so.11.6.11", "libidn.so.11.6.6", nullptr};
const char *uuid[] = {"libuuid.so", "libuuid.so.1", "libuuid.so.1.3", "libuuid.so.1.3.0", nullptr};
const char *magickWand[] = {"libMagickWand.so",
                            "libMagickWand-6.Q16.so.7",
                            "libMagickWand-6.Q16.so.7.0.0",
                            "libMagickWand-6.Q16.so",
                            "libMagickWand-6.Q16.so.6",
                            "libMagickWand-6.Q16.so.6.0.0",
                            "libMagickWand-6.Q16.so.3",
                            "libMagickWand-6.Q16.so.3.0.0",
                            "libMagickWand-6.Q16.so.2",
                            "libMagickWand-6.Q16.so.2.0.0",
                            "libMagickWand.so.5",
                            "libMagickWand.so.5.0.0",
                            "libMagickWand.so.4",
                            "libMagickWand.so.4.0.1",
                            "libMagickWand.so.4.0.0",
                            nullptr};

} // namespace Norvander::Dynamic::Versions
