// Addresses: the forms each engine takes, and the error for the others, which never
// shows a password.
#include "helpers.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Norvander;
using NoSqlTest::Loop;

namespace
{

TEST(Address, UnknownFormsAreRefusedWithoutTheirPassword)
{
    struct Case
    {
        const char *address;
        const char *shown;
    };
    const Case cases[] = {
        {"ftp://user:secret@host/path", "ftp://user@host/path"},
        {"no address", "no address"},
        {"dir://relative/path", "dir://relative/path"},
        {"dir://", "dir://"},
        {"sqlite:///tmp/x.sqlite?table=bad-name", "sqlite:///tmp/x.sqlite?table=bad-name"},
        {"mysql://kestrom:pass@127.0.0.1:notaport/db", "mysql://kestrom@127.0.0.1:notaport/db"},
        {"postgresql://kestrom:pass@127.0.0.1/db?other=1", "postgresql://kestrom@127.0.0.1/db?other=1"},
        {"http:///prefix/", "http:///prefix/"},
        {"https://alice:open sesame@host/store?x=1", "https://alice@host/store?x=1"},
        // a secret key may hold "/" and "@"
        {"s3://AKIA:wJal/rXU@tn@host/bucket?region=Bad", "s3://AKIA@host/bucket?region=Bad"},
        {"s3://AKIA:secret@host/", "s3://AKIA@host/"},
        {"s3://host/bucket", "s3://host/bucket"},
        {"mongodb://user:pw@host/database", "mongodb://user@host/database"},
        {"mongodb://host/db/collection/more", "mongodb://host/db/collection/more"},
        {"couchbase://host", "couchbase://host"},
    };
    Loop loop;
    NoSqlTest::Watcher watcher;
    for (const Case &c : cases)
    {
        try
        {
            NoSql::Connection connection(&loop, c.address, &watcher);
            ADD_FAILURE() << c.address << " was taken";
        }
        catch (const std::runtime_error &error)
        {
            EXPECT_EQ(error.what(), std::string("invalid nosql address: ") + c.shown);
        }
    }
    EXPECT_EQ(NoSql::Connection::safe("s3://key:se/cr@et@host:9000/bucket/prefix?region=eu-west-1"),
              "s3://key@host:9000/bucket/prefix?region=eu-west-1");
    EXPECT_EQ(NoSql::Connection::safe("dir:///var/spool/kestrom"), "dir:///var/spool/kestrom");
}

} // namespace
