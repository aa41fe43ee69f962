/*
 * Logs web requests as a text line and a binary record. The append overloads reduce a request to
 * time, address, request text and user, put these into one shared data block and push it; the
 * write methods later format that block without changing it. Copying a queued record therefore
 * copies a pointer, not the strings.
 */
#include "log/www.h"

#include "dns/resolver/ip.h"
#include "ferrolyn/output.h"
#include "ferrolyn/record.h"
#include "foundation/event/loop.h"
#include "httpd/connection.h"
#include "httpd/header.h"
#include "tessarin/data.h"

#include <cstring>
#include <ev.h>

namespace Log
{

// Inside the initialisers the names mean the parameters, not the members. The user name must not
// be null; it is cut at longestUser, and strnlen reads no further than that.
WwwRecord::Data::Data(double time, const Norvander::Dns::IpAddress &ip, std::string request, const char *authentication)
    : time(time), ip(ip), request(std::move(request)),
      authentication(authentication, strnlen(authentication, longestUser))
{
}

void WwwRecord::Data::write(Tessarin::Data &data) const
{
    // The date is formatted into a copy: the data block is shared and read-only once queued.
    Norvander::Toolbox::DateTime date(time.time());
    data.assign("date", Tessarin::VariantValue(date.sql(false)));
    data.assign("ip", Tessarin::VariantValue(DNS::Printable(ip).data()));
    data.assign("request", Tessarin::VariantValue(request));
    data.assign("authentication", Tessarin::VariantValue(authentication));
}

void WwwRecord::write(Ferrolyn::Output &output) const
{
    Norvander::Toolbox::DateTime date(_data->time.time());
    Ferrolyn::Record record(identifier);
    // The address comes before the date here, and fields carry no names, so this order is part of
    // the record's format.
    record.add(DNS::Printable(_data->ip).data());
    record.add(date.sql(false));
    record.add(_data->request);
    record.add(_data->authentication);
    output.add(record);
}

std::string Www::request(const Norvander::Httpd::Header &header)
{
    using Norvander::Httpd::Method;
    const char *word;
    switch (header.method().method)
    {
    case Method::GET:
        word = "GET";
        break;
    case Method::POST:
        word = "POST";
        break;
    case Method::PUT:
        word = "PUT";
        break;
    case Method::DELETE:
        word = "DELETE";
        break;
    default:
        word = "UNKNOWN";
        break;
    }
    std::string text(word);
    text += ' ';
    const auto &resource = header.resource();
    // The target is appended by its length, giving for example "GET /log"; with a null target the
    // text ends in the space after the method.
    if (resource.target != nullptr) text.append(resource.target, resource.length);
    return text;
}

void Www::append(double time, const Norvander::Dns::IpAddress &ip, const Norvander::Httpd::Header &header,
                 const char *user)
{
    // The request text is built before the push, so the queued record does not need the header for
    // it. A null user is logged as "none".
    push(WwwRecord(std::make_shared<WwwRecord::Data>(time, ip, request(header), user != nullptr ? user : "none")));
}

void Www::append(Norvander::Event::Loop *loop, const Norvander::Httpd::Connection *connection,
                 const Norvander::Httpd::Header &header, const char *user)
{
    append(loop, connection, request(header), user);
}

void Www::append(Norvander::Event::Loop *loop, const Norvander::Httpd::Connection *connection, std::string request,
                 const char *user)
{
    // ev_now gives the time the loop cached for its current iteration, without a system call, so
    // requests handled in the same iteration can carry equal times.
    push(WwwRecord(std::make_shared<WwwRecord::Data>(ev_now(loop->loop()), connection->peer().address(),
                                                     std::move(request), user != nullptr ? user : "none")));
}

} // namespace Log
