/*
 * Checks the candidate name lists of the optional libraries and calls a few functions of the
 * installed ones through their bindings. The list test compares what Library opens with a plain
 * dlopen walk over the same names. The other tests call real entry points with small inputs whose
 * results are known, which would expose a wrong signature or symbol. They need the packages of a
 * build host, but no server and no network.
 */
#include "dynamic/archives.h"
#include "dynamic/idn.h"
#include "dynamic/image.h"
#include "dynamic/libraries.h"
#include "dynamic/nosql.h"
#include "dynamic/sql.h"
#include "dynamic/xml.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace Versions = Norvander::Dynamic::Versions;
using Norvander::Dynamic::Library;

namespace
{

// The expected shape of one candidate list. Count, first and last name are written out here, so
// adding, removing or reordering names at the ends has to be repeated in this table.
struct List
{
    const char *library;
    // Ends with a null pointer, which the count below leaves out.
    const char **versions;
    size_t count;
    const char *first;
    const char *last;
};

const List lists[] = {
    {"MySQL or MariaDB client", Versions::mysql, 30, "libmariadb.so.3", "libmysqlclient.so"},
    {"SQLite 3", Versions::sqlite, 3, "libsqlite3.so", "libsqlite3.so.0.8.6"},
    {"libpq", Versions::postgresql, 11, "libpq.so", "libpq.so.5.4"},
    {"libcouchbase", Versions::couchbase, 75, "libcouchbase.so", "libcouchbase.so.2.0.0"},
    {"libcouchbase's libev plug-in", Versions::couchbaseLibev, 1, "libcouchbase_libev.so", "libcouchbase_libev.so"},
    {"libmongoc", Versions::mongoc, 3, "libmongoc-1.0.so", "libmongoc-1.0.so.0.0.0"},
    {"libbson", Versions::bson, 3, "libbson-1.0.so", "libbson-1.0.so.0.0.0"},
    {"libxml2", Versions::xml2, 10, "libxml2.so", "libxml2.so.2.9.1"},
    {"zlib", Versions::zlib, 6, "libz.so", "libz.so.1.2.3.4"},
    {"liblz4", Versions::lz4, 7, "liblz4.so", "liblz4.so.1.3.0"},
    {"libzip", Versions::zip, 6, "libzip.so", "libzip.so.2.1.0"},
    {"libmagic", Versions::magic, 4, "libmagic.so", "libmagic.so.1.0.0"},
    {"libidn", Versions::idn, 11, "libidn.so", "libidn.so.11.6.6"},
    {"libuuid", Versions::uuid, 4, "libuuid.so", "libuuid.so.1.3.0"},
    {"MagickWand", Versions::magickWand, 15, "libMagickWand.so", "libMagickWand.so.4.0.0"},
};

// What a walk of the list must open: the first name the loader opens on its own.
void *firstLoadable(const char **versions, std::string &name)
{
    for (const char **candidate = versions; *candidate != nullptr; ++candidate)
        // Kept loaded: some libraries (MagickWand) keep what they allocate when they are
        // opened in their globals, which the leak checker scans only while they are mapped.
        if (void *handle = dlopen(*candidate, RTLD_NOW | RTLD_NODELETE))
        {
            // Set only on success, so the caller's string stays empty when no name opens.
            name = *candidate;
            return handle;
        }
    return nullptr;
}

} // namespace

// Order matters in these lists, as the first name that loads wins. A host without the library
// passes as well: both walks then end in a null handle.
TEST(Libraries, EachListOpensItsFirstLoadableName)
{
    for (const auto &list : lists)
    {
        SCOPED_TRACE(list.library);
        size_t count = 0;
        while (list.versions[count] != nullptr)
            ++count;
        // Has to stop the test on a mismatch, since versions[count - 1] would be out of bounds for
        // an empty list.
        ASSERT_EQ(count, list.count);
        EXPECT_STREQ(list.versions[0], list.first);
        EXPECT_STREQ(list.versions[count - 1], list.last);

        std::string name;
        // dlopen gives the same handle for a file that is already open, so equal handles mean that
        // both walks settled on the same library.
        void *expected = firstLoadable(list.versions, name);
        Library library(list.versions);
        EXPECT_EQ(library.handle(), expected) << "expected " << (expected ? name : "none");
        // Gives back only the reference taken by the walk. RTLD_NODELETE keeps the library mapped
        // all the same.
        if (expected != nullptr) dlclose(expected);
    }
}

TEST(Libraries, InstalledHereLoad)
{
    // The runtime packages scripts/install-deps puts on every build host.
    for (const char **versions :
         {Versions::mysql, Versions::sqlite, Versions::postgresql, Versions::xml2, Versions::zlib, Versions::lz4,
          Versions::zip, Versions::magic, Versions::idn, Versions::uuid})
        EXPECT_TRUE(Library(versions).valid()) << versions[0];
    EXPECT_TRUE(Norvander::Sql::mysql_available());
    EXPECT_TRUE(Norvander::Sql::mysql().valid());
    EXPECT_TRUE(Norvander::Sql::sqlite_valid());
    EXPECT_TRUE(Norvander::Sql::postgresql_valid());
    EXPECT_TRUE(Norvander::XML::available());
    EXPECT_TRUE(Ferrolyn::valid());
    EXPECT_TRUE(Norvander::Dns::LibIDN::valid());
}

// The SQLite database lives in memory, the PostgreSQL connection is meant to fail and the MySQL
// handle is never connected, so no database server is needed.
TEST(Libraries, SqlEntryPoints)
{
    namespace Sql = Norvander::Sql;
    Sql::sqlite3 *database = nullptr;
    ASSERT_EQ(Sql::sqlite3_open(":memory:", &database), 0);
    ASSERT_EQ(
        Sql::sqlite3_exec(database, "create table t (a); insert into t values (1), (2)", nullptr, nullptr, nullptr), 0);
    // Two inserted rows give two changes, and row ids that start at 1 make the last one 2.
    EXPECT_EQ(Sql::sqlite3_changes(database), 2);
    EXPECT_EQ(Sql::sqlite3_last_insert_rowid(database), 2);
    // The column does not exist, so the statement fails and leaves a text for sqlite3_errmsg.
    EXPECT_NE(Sql::sqlite3_exec(database, "select nonsense", nullptr, nullptr, nullptr), 0);
    EXPECT_STRNE(Sql::sqlite3_errmsg(database), "");
    EXPECT_EQ(Sql::sqlite3_close(database), 0);

    // A socket directory that does not exist fails at once, with no traffic.
    Sql::PGconn *connection =
        Sql::PQsetdbLogin("/nonexistent/kestrom", nullptr, nullptr, nullptr, "db", "user", nullptr);
    // libpq returns an object even for a failed connection. It carries the status and the error
    // text and still has to be released with PQfinish.
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(Sql::PQstatus(connection), 1) << "CONNECTION_BAD";
    EXPECT_NE(std::string(Sql::PQerrorMessage(connection)).find("/nonexistent/kestrom"), std::string::npos);
    Sql::PQfinish(connection);
    size_t length = 0;
    // The C literal stands for the text \x4142, the hex form of bytea, which decodes to the bytes
    // 41 and 42, "AB". The result belongs to libpq and goes back through PQfreemem.
    unsigned char *bytes = Sql::PQunescapeBytea(reinterpret_cast<const unsigned char *>("\\x4142"), &length);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes), length), "AB");
    Sql::PQfreemem(bytes);

    Sql::MYSQL *mysql = Sql::mysql_init(nullptr);
    ASSERT_NE(mysql, nullptr);
    // Escaping can double each byte and adds a NUL, so three bytes need up to 7. Here only the
    // quote grows, which makes 4.
    char escaped[16];
    EXPECT_EQ(Sql::mysql_real_escape_string(mysql, escaped, "a'b", 3), 4u);
    EXPECT_STREQ(escaped, "a\\'b");
    Sql::mysql_close(mysql);
    EXPECT_TRUE(Sql::mysql_probe("mysql_optionsv")) << "MariaDB's client has it";
    EXPECT_FALSE(Sql::mysql_probe("mysql_no_such_entry"));
}

TEST(Libraries, DocumentAndArchiveEntryPoints)
{
    namespace XML = Norvander::XML;
    const char text[] = "<a b='c'><d/><e/></a>";
    // The length leaves out the literal's closing NUL, which is not part of the document.
    XML::xmlDoc *document = XML::xmlReadMemory(text, sizeof(text) - 1, nullptr, nullptr, 0);
    ASSERT_NE(document, nullptr);
    XML::xmlNode *root = XML::xmlDocGetRootElement(document);
    EXPECT_EQ(XML::xmlChildElementCount(root), 2u);
    XML::xmlChar *value = XML::xmlGetProp(root, reinterpret_cast<const XML::xmlChar *>("b"));
    EXPECT_STREQ(reinterpret_cast<char *>(value), "c");
    // xmlGetProp returns a copy that the caller owns, so it is freed apart from the document.
    XML::free(value);
    XML::xmlFreeDoc(document);

    char *ascii = nullptr;
    // The literal is split because the "c" of "cher" would otherwise extend the escape \xbc. The
    // result is allocated by libidn and released with free.
    ASSERT_EQ(Norvander::Dns::LibIDN::idna_to_ascii_8z("b\xc3\xbc"
                                                       "cher.example",
                                                       &ascii, 0),
              0);
    EXPECT_STREQ(ascii, "xn--bcher-kva.example");
    std::free(ascii);
    EXPECT_STRNE(Norvander::Dns::LibIDN::idna_strerror(5), "");

    // 5000 equal bytes shrink to under 100. The packed buffer still covers LZ4's worst case of
    // 5000 + 5000 / 255 + 16 = 5035 bytes.
    const std::string data(5000, 'z');
    char packed[6000], unpacked[6000];
    const int size = Ferrolyn::LZ4_compress_HC(data.data(), packed, static_cast<int>(data.size()), sizeof(packed), 9);
    ASSERT_GT(size, 0);
    EXPECT_LT(size, 100);
    EXPECT_EQ(Ferrolyn::LZ4_decompress_safe(packed, unpacked, size, sizeof(unpacked)), 5000);
    EXPECT_EQ(std::string(unpacked, 5000), data);
    // The version function is bound as optional, so it is checked before the call. LZ4 counts
    // major * 10000 + minor * 100 + release, which makes 10300 version 1.3.0.
    ASSERT_TRUE(Ferrolyn::LZ4_versionNumber().valid());
    EXPECT_GE(Ferrolyn::LZ4_versionNumber()(), 10300);

    Norvander::Zip::Library zip;
    int error = 0;
    // The failed open stores its code in error, which the next call turns into text.
    EXPECT_EQ(zip.zip_open("/nonexistent/kestrom.zip", 0, &error), nullptr);
    char message[128];
    EXPECT_GT(zip.zip_error_to_str(message, sizeof(message), error, 2), 0);

    const auto &magic = Norvander::Magic::library();
    ASSERT_TRUE(magic.magic_open.valid());
    Norvander::Magic::magic_t cookie = magic.magic_open(0x10); // MAGIC_MIME_TYPE
    // The default database must be loaded before a buffer can be classified.
    ASSERT_EQ(magic.magic_load(cookie, nullptr), 0);
    const char pdf[] = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n";
    // The returned text belongs to the cookie, so it is compared before magic_close.
    EXPECT_STREQ(magic.magic_buffer(cookie, pdf, sizeof(pdf) - 1), "application/pdf");
    magic.magic_close(cookie);
}

TEST(Libraries, AbsentLibrariesReportTheirWay)
{
    // libcouchbase is not installed on a build host. libmongoc, libbson (the key-value
    // store's MongoDB engine) and MagickWand (image dimensions) are: their texts for a
    // missing library are checked by their users' tests in processes that have them hidden.
    EXPECT_FALSE(Norvander::NoSql::Couchbase::available());
    EXPECT_TRUE(Norvander::NoSql::Mongo::available());
    EXPECT_NO_THROW(Norvander::Image::Library::instance());
    // The second round shows that a failed binding is not remembered as done: the call throws
    // again.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        EXPECT_THROW(Norvander::NoSql::Couchbase::lcb_strerror(nullptr, 0), std::runtime_error);
    }
}
