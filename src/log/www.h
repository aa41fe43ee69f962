#pragma once
#include "log/base.h"
#include "log/wwwrecord.h"

#include <string>
#include <type_traits>
#include <utility>

namespace Norvander::Event
{
class Loop;
}
namespace Norvander::Httpd
{
class Connection;
class Header;
} // namespace Norvander::Httpd

namespace Log
{

/// The www log ("www"): created by the web console's server and appended to on its thread.
class Www final : public Base<WwwRecord>
{
public:
    template <typename... Arguments>
    requires std::is_constructible_v<Base, Arguments...>
    explicit Www(Arguments &&...arguments) : Base(std::forward<Arguments>(arguments)...) { start(); }
    ~Www() override { stop(); }

    /**
     * One request, at the loop's time, from the connection's peer. `user` is the name of the logged-in user,
     * "none" for nobody (null is taken as "none").
     */
    void append(Norvander::Event::Loop *loop, const Norvander::Httpd::Connection *connection,
                const Norvander::Httpd::Header &header, const char *user);
    /// The same with the request line given, as request() makes it or shortened.
    void append(Norvander::Event::Loop *loop, const Norvander::Httpd::Connection *connection, std::string request,
                const char *user);
    /// The same with the time and the client's address given.
    void append(double time, const Norvander::Dns::IpAddress &ip, const Norvander::Httpd::Header &header,
                const char *user);

    /// The method word and the request target as the line shows them: "GET /x?y=1".
    static std::string request(const Norvander::Httpd::Header &header);
};

} // namespace Log
