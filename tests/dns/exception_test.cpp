/*
 * Pins down how DNS failures are classified and how they reach a handler. Tables run numeric
 * kinds, response codes and getaddrinfo codes through the exception classes and compare the text,
 * the kind and the temporary and nxdomain flags. The last test passes such exceptions to a handler
 * through its base class and records which overload finally receives them. The kind and the text
 * are what survive that path, so they must be right in the exception itself.
 */
#include "dns/exception.h"
#include "dns/gaiexception.h"
#include "dns/handler.h"
#include "dns/idnexception.h"
#include "dns/ipaddress.h"

#include <gtest/gtest.h>

#include <netdb.h>

#include <string>
#include <vector>

using namespace Norvander::Dns;

TEST(Exception, KindsHaveTheirTexts)
{
    // Kinds without a text of their own, such as 3, 7 and 12, fall back to "Unknown Error".
    struct Case
    {
        int kind;
        const char *text;
    } cases[] = {{0, "Unknown Error"}, {1, "Unable to respond"},       {2, "Request timeout"},
                 {3, "Unknown Error"}, {4, "Hostname does not exist"}, {5, "No records of this type"},
                 {6, "System Error"},  {7, "Unknown Error"},           {12, "Unknown Error"}};
    for (const auto &c : cases)
    {
        Exception error(static_cast<Error>(c.kind));
        EXPECT_STREQ(error.what(), c.text) << c.kind;
        // The number comes back unchanged even where the text fell back.
        EXPECT_EQ(int(error.type()), c.kind);
        // A plain Exception sets neither flag, not even for kind 1 or kind 4; the derived classes
        // below are the ones that do.
        EXPECT_FALSE(error.temporary());
        EXPECT_FALSE(error.nxdomain());
    }
    Exception own("own text", Error::NoData);
    EXPECT_STREQ(own.what(), "own text");
    EXPECT_EQ(own.type(), Error::NoData);
}

TEST(Exception, ResponseCodes)
{
    // Having a known text and having a known kind are separate: codes 4 and 6 to 8 are described
    // but stay Unknown, while 9 and 10 count as NoData. Codes outside 1 to 10, including 0 and -1,
    // share one text.
    struct Case
    {
        int rcode;
        const char *text;
        Error kind;
    } cases[] = {
        {0, "Unknown error: Rcode unknown", Error::Unknown},
        {1, "rcode 1 (FORMERR): Format Error", Error::ServerFailure},
        {2, "rcode 2 (SERVFAIL): Server Failure", Error::ServerFailure},
        {3, "rcode 3 (NXDOMAIN): Non-Existent Domain", Error::NxDomain},
        {4, "rcode 4 (NOTIMP): Not Implemented", Error::Unknown},
        {5, "rcode 5 (REFUSED): Query Refused", Error::ServerFailure},
        {6, "rcode 6 (YXDOMAIN): Name Exists when it should not", Error::Unknown},
        {7, "rcode 7 (YXRRSET): RR Set Exists when it should not", Error::Unknown},
        {8, "rcode 8 (NXRRSET): RR Set that should exist does not", Error::Unknown},
        {9, "rcode 9 (NOTAUTH): Server Not Authoritative for zone", Error::NoData},
        {10, "rcode 10 (NOTZONE): Name not contained in zone", Error::NoData},
        {11, "Unknown error: Rcode unknown", Error::Unknown},
        {16, "Unknown error: Rcode unknown", Error::Unknown},
        {-1, "Unknown error: Rcode unknown", Error::Unknown},
    };
    for (const auto &c : cases)
    {
        RcodeException error(c.rcode);
        EXPECT_STREQ(error.what(), c.text) << c.rcode;
        EXPECT_EQ(error.type(), c.kind) << c.rcode;
        // the server's own failures (FORMERR, SERVFAIL, REFUSED) are worth asking again
        EXPECT_EQ(error.temporary(), c.kind == Error::ServerFailure) << c.rcode;
        EXPECT_EQ(error.nxdomain(), c.rcode == 3) << c.rcode;
        EXPECT_EQ(error.rcode(), c.rcode);
    }
    TimeoutException timeout;
    EXPECT_STREQ(timeout.what(), "DNS request timeout");
    EXPECT_EQ(timeout.type(), Error::Timeout);
    // Like a server failure, a timeout may pass, so it is marked as worth another try.
    EXPECT_TRUE(timeout.temporary());
    EXPECT_FALSE(timeout.nxdomain());
}

TEST(Exception, AddressFunctionCodes)
{
    // Only EAI_AGAIN is temporary and only EAI_NONAME means that the name does not exist. EAI_FAIL
    // stays Unknown and is not retried.
    struct Case
    {
        int code;
        Error kind;
        bool temporary;
        bool nxdomain;
    } cases[] = {
        {EAI_SYSTEM, Error::SystemError, false, false}, {EAI_NODATA, Error::NoData, false, false},
        {EAI_AGAIN, Error::ServerFailure, true, false}, {EAI_NONAME, Error::NxDomain, false, true},
        {EAI_FAMILY, Error::Unknown, false, false},     {EAI_FAIL, Error::Unknown, false, false},
    };
    for (const auto &c : cases)
    {
        GaiException error(c.code);
        EXPECT_EQ(error.type(), c.kind) << c.code;
        EXPECT_EQ(error.temporary(), c.temporary) << c.code;
        EXPECT_EQ(error.nxdomain(), c.nxdomain) << c.code;
        // EAI_SYSTEM says that the cause is in errno, so its text is not expected to be the one
        // from gai_strerror.
        if (c.code != EAI_SYSTEM)
        {
            EXPECT_STREQ(error.what(), gai_strerror(c.code));
        }
    }
    // The result list handed over is freed (the sanitizer build would report it).
    addrinfo hints{};
    // A numeric host needs no lookup, so the list is obtained without any name server.
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo *list = nullptr;
    ASSERT_EQ(getaddrinfo("192.0.2.1", nullptr, &hints, &list), 0);
    // The exception takes over the list, so the test must not call freeaddrinfo on it.
    GaiException freed(EAI_FAMILY, list);
    IdnException idn("bad name");
    EXPECT_EQ(idn.type(), Error::Unknown);
    EXPECT_FALSE(idn.nxdomain());
}

namespace
{

// Overrides only the (kind, text) overload of each group.
class KindHandler : public Handler
{
public:
    // The four overrides pass their arguments to seen(), each with its own prefix for the subject,
    // so the recorded string also tells which group was called.
    void onError(const char *name, Error kind, const char *message) override { seen(name, kind, message); }
    void onError(const char *domain, const char *selector, Error kind, const char *message) override
    {
        seen(std::string(domain) + "/" + selector, kind, message);
    }
    void onError(const IpAddress &, Error kind, const char *message) override { seen("address", kind, message); }
    void onError(const char *name, uint16_t port, const char *protocol, Error kind, const char *message) override
    {
        seen(std::string(name) + ":" + std::to_string(port) + "/" + protocol, kind, message);
    }

    std::vector<std::string> calls;

private:
    void seen(const std::string &who, Error kind, const char *message)
    {
        // An entry reads "subject kind text", for example "a.example 2 DNS request timeout".
        calls.push_back(who + " " + std::to_string(int(kind)) + " " + message);
    }
};

} // namespace

TEST(Handler, EveryFailureEndsInTheKindOverloadOfItsGroup)
{
    KindHandler handler;
    // The overrides in KindHandler hide the other onError overloads of Handler, so the calls
    // taking an exception have to go through the base class.
    Handler &base = handler;
    // The base versions reduce an exception to its kind and text and call the virtual overload of
    // the same group: RcodeException(3) arrives as kind 4 with the NXDOMAIN text.
    base.onError("a.example", TimeoutException());
    base.onError("a.example", RcodeException(3));
    base.onError("a.example", GaiException(EAI_AGAIN));
    base.onError("d.example", "sel", TimeoutException());
    base.onError(IpAddress("192.0.2.1"), RcodeException(2));
    base.onError("mx.example", 25, "tcp", Exception(Error::NoData));
    std::vector<std::string> expected = {
        "a.example 2 DNS request timeout",
        "a.example 4 rcode 3 (NXDOMAIN): Non-Existent Domain",
        std::string("a.example 1 ") + gai_strerror(EAI_AGAIN),
        "d.example/sel 2 DNS request timeout",
        "address 1 rcode 2 (SERVFAIL): Server Failure",
        "mx.example:25/tcp 5 No records of this type",
    };
    // Comparing the whole vector also proves the order, and that no failure was reported twice.
    EXPECT_EQ(handler.calls, expected);
}
