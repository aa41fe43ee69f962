#include "local/address.h"

#include "amqp/flags.h"
#include "amqp/numericfield.h"
#include "amqp/stringfield.h"
#include "amqp/table.h"
#include "amqp/tcpchannel.h"
#include "config/rabbit.h"
#include "database/rabbit.h"
#include "sql/row.h"

#include <boost/regex.hpp>

#include <fnmatch.h>
#include <stdexcept>
#include <strings.h>

namespace Local
{

namespace
{

Address::Type typed(const std::string &text)
{
    if (text == "fnmatch") return Address::fnmatch;
    if (text == "substr") return Address::substr;
    if (text == "regex") return Address::regex;
    return Address::exact;
}

void declare(Database::Rabbit &rabbit, const std::string &queue)
{
    const Config::Rabbit &settings = rabbit.settings();
    AMQP::Table arguments;
    if (settings.maxPriority() != 0) arguments.set("x-max-priority", AMQP::ULongLong(settings.maxPriority()));
    if (settings.lazy()) arguments.set("x-queue-mode", AMQP::LongString("lazy"));
    try
    {
        AMQP::TcpChannel channel(&rabbit.connection());
        channel.declareQueue(queue, settings.durable() ? AMQP::durable : 0, arguments);
        if (!settings.exchange().empty()) channel.bindQueue(settings.exchange(), queue, queue);
        channel.close();
    }
    catch (const std::runtime_error &)
    {
        // a broker that cannot take the work loses it; the rule works all the same
    }
}

} // namespace

Address::Address(const Norvander::Sql::Row &row, Database::Rabbit &rabbit)
    : _id(static_cast<int>(row["id"])), _type(typed(row["type"].str())), _incoming(row["incoming"].str()),
      _routingkey(row["routingkey"].str())
{
    if (_type == regex)
        _regex = std::make_shared<const boost::regex>(_incoming, boost::regex::perl | boost::regex::icase);
    if (!_routingkey.empty() && static_cast<int>(row["queue"]) != 0) declare(rabbit, _routingkey);
}

bool Address::matches(const char *text) const
{
    switch (_type)
    {
    case fnmatch:
        return ::fnmatch(_incoming.c_str(), text, FNM_CASEFOLD) == 0;
    case substr:
        return strcasestr(text, _incoming.c_str()) != nullptr;
    case regex:
        // The library gives up on an expression that backtracks without end by throwing; the address comes from
        // a peer, so that must read as "no match", not end the SMTP session.
        try
        {
            return boost::regex_match(text, *_regex);
        }
        catch (const std::runtime_error &)
        {
            return false;
        }
    case exact:
        break;
    }
    return strcasecmp(_incoming.c_str(), text) == 0;
}

} // namespace Local
