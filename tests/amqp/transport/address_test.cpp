#include "amqp/address.h"
#include <gtest/gtest.h>
#include <stdexcept>

namespace
{

struct Case
{
    const char *what;
    const char *text;
    bool secure;
    const char *user;
    const char *password;
    const char *host;
    uint16_t port;
    const char *vhost;
    size_t options;
};

const Case cases[] = {
    {"bare host gets the defaults", "amqp://host", false, "guest", "guest", "host", 5672, "/", 0},
    {"amqps has its own port", "amqps://host", true, "guest", "guest", "host", 5671, "/", 0},
    {"user without colon has no password", "amqp://joe@host", false, "joe", "", "host", 5672, "/", 0},
    {"full login, port, vhost and options", "amqp://joe:s3cr:et@host:1234/vh?connectTimeout=10&connectionOrder=random",
     false, "joe", "s3cr:et", "host", 1234, "vh", 2},
    {"query without a path", "amqp://host?heartbeat=60", false, "guest", "guest", "host", 5672, "/", 1},
    {"slash before the query is the empty vhost", "amqp://host/?a=b", false, "guest", "guest", "host", 5672, "", 1},
    {"slash at the end keeps the root vhost", "amqp://host/", false, "guest", "guest", "host", 5672, "/", 0},
    {"port above 16 bits wraps", "amqp://host:70000", false, "guest", "guest", "host", 4464, "/", 0},
    {"port without digits is 0", "amqp://host:x/", false, "guest", "guest", "host", 0, "/", 0},
    {"nothing is percent-decoded", "amqp://a%40b:p%2F@h%2E/v%2Fh", false, "a%40b", "p%2F", "h%2E", 5672, "v%2Fh", 0},
    {"items without '=' are ignored", "amqp://host/v?flag&x=1", false, "guest", "guest", "host", 5672, "v", 1},
};

TEST(Address, ParsesTheParts)
{
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        AMQP::Address address(c.text);
        EXPECT_EQ(address.secure(), c.secure);
        EXPECT_EQ(address.login().user(), c.user);
        EXPECT_EQ(address.login().password(), c.password);
        EXPECT_EQ(address.hostname(), c.host);
        EXPECT_EQ(address.port(), c.port);
        EXPECT_EQ(address.vhost(), c.vhost);
        EXPECT_EQ(address.options().size(), c.options);
    }
}

TEST(Address, RejectsOtherSchemes)
{
    for (const char *text : {"AMQP://host", "http://host", "amqp:/host", ""})
    {
        SCOPED_TRACE(text);
        try
        {
            AMQP::Address address(text);
            ADD_FAILURE() << "accepted";
        }
        catch (const std::runtime_error &error)
        {
            EXPECT_STREQ(error.what(), "AMQP address should start with \"amqp://\" or \"amqps://\"");
        }
    }
}

TEST(Address, OptionsIgnoreCaseAndKeepTheFirstName)
{
    AMQP::Address address("amqp://host/vh?connectTimeout=10&CONNECTTIMEOUT=20x&b=1&A=2");
    EXPECT_STREQ(address.option("connecttimeout"), "20x");
    EXPECT_EQ(address.option("CONNECTTIMEOUT", 5), 20);
    EXPECT_EQ(address.option("missing", 5), 5);
    EXPECT_EQ(address.option("b", 5), 1);
    EXPECT_EQ(address.option("connectionOrder"), nullptr);
    EXPECT_EQ(address.str(), "amqp://guest:guest@host/vh?A=2&b=1&connectTimeout=20x");
}

TEST(Address, TextForms)
{
    struct
    {
        const char *text, *full, *safe;
    } forms[] = {
        {"amqps://host", "amqps://guest:guest@host:5671/", "amqps://guest@host:5671/"},
        {"amqp://host", "amqp://guest:guest@host/", "amqp://guest@host/"},
        {"amqp://u:pw@h:5672/v", "amqp://u:pw@h/v", "amqp://u@h/v"},
        {"amqps://u:pw@h:5672/?x=1", "amqps://u:pw@h/?x=1", "amqps://u@h/?x=1"},
    };
    for (const auto &form : forms)
    {
        SCOPED_TRACE(form.text);
        AMQP::Address address(form.text);
        EXPECT_EQ(std::string(address), form.full);
        EXPECT_EQ(address.safe(), form.safe);
    }
}

TEST(Address, DefaultLoginIsASetting)
{
    AMQP::Login factory = AMQP::Address::defaultLogin();
    AMQP::Address::setDefaultLogin(AMQP::Login("mta", "elsewhere"));
    AMQP::Address changed("amqp://host");
    AMQP::Address given("amqp://u:p@host");
    AMQP::Address::setDefaultLogin(factory);
    EXPECT_EQ(changed.login().user(), "mta");
    EXPECT_EQ(changed.login().password(), "elsewhere");
    EXPECT_EQ(changed.safe(), "amqp://mta@host/");
    EXPECT_EQ(given.login().user(), "u");
    EXPECT_EQ(AMQP::Address("amqp://host").login().user(), "guest");
}

} // namespace
