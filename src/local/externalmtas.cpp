#include "local/externalmtas.h"

#include "config/identifier.h"
#include "database/queries.h"
#include "dns/resolver.h"
#include "foundation/event/loop.h"
#include "foundation/logging/log.h"
#include "global/log.h"
#include "sql/rows.h"
#include "sql/statement.h"

#include <ev.h>

#include <cstdlib>
#include <stdexcept>
#include <strings.h>

namespace Local
{

namespace
{

ExternalMta::Protocol protocol(const std::string &text)
{
    if (text.empty() || strcasecmp(text.c_str(), "nat") == 0) return ExternalMta::nat;
    if (strcasecmp(text.c_str(), "socks") == 0) return ExternalMta::socks;
    if (strcasecmp(text.c_str(), "http") == 0) return ExternalMta::http;
    if (strcasecmp(text.c_str(), "haproxy") == 0) return ExternalMta::haproxy;
    throw std::runtime_error("invalid protocol");
}

unsigned full(const Norvander::Dns::IpRange &range)
{
    return range.address().version() == 4 ? 32 : 128;
}

void warn(const std::string &what, const char *why)
{
    Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning)
        << "External MTA " << what << " could not be loaded: " << why;
}

// The address, and "/prefix" when the range holds more than one address.
std::string text(const Norvander::Dns::IpRange &range)
{
    std::string result(::DNS::Printable(range.address()).data());
    if (range.mask().prefix() < full(range))
    {
        result += '/';
        result += std::to_string(range.mask().prefix());
    }
    return result;
}

// The lookups of one load: a loop of their own, which the constructor runs to the end.
struct Lookups
{
    Norvander::Event::ThreadLoop loop;
    Norvander::Dns::Resolver resolver{&loop, true};
};

} // namespace

ExternalMtas::ExternalMtas(Norvander::Sql::Connection *connection, const Config::Identifier &identifier)
{
    Lookups lookups;
    Norvander::Sql::Statement statement(connection, Database::q_select_external_mtas);
    statement << identifier.value();
    for (auto row : Norvander::Sql::Rows(statement))
    {
        if (!static_cast<bool>(row["enabled"])) continue;
        _hash.add(row);
        std::string ip = row["ip"].str();
        try
        {
            uint64_t id = strtoull(row["id"].str().c_str(), nullptr, 10);
            Norvander::Dns::IpRange range(ip.data(), ip.size());
            std::string bindText = row["bind_ip"].str();
            Norvander::Dns::IpAddress bind;
            if (!bindText.empty()) bind = Norvander::Dns::IpAddress(bindText.c_str(), false);
            ExternalMta::Protocol kind = protocol(row["protocol"].str());
            std::string connect = row["connect_ip"].str();
            auto port = static_cast<uint16_t>(strtoul(row["connect_port"].str().c_str(), nullptr, 10));
            if (kind != ExternalMta::haproxy && range.mask().prefix() != full(range))
                throw std::runtime_error("protocol does not support IP ranges");
            _mtas.push_back(std::make_shared<ExternalMta>(id, &lookups.resolver, range, kind, bind, connect, port));
        }
        catch (const std::runtime_error &error)
        {
            warn(ip, error.what());
        }
    }
    // every lookup was started above: they run side by side and have all reported when the loop ends
    ev_run(lookups.loop.loop(), 0);

    std::vector<std::shared_ptr<ExternalMta>> usable;
    for (auto &mta : _mtas)
    {
        if (mta->valid())
            usable.push_back(std::move(mta));
        else
            warn(text(mta->range()), "failed to lookup ip");
    }
    _mtas = std::move(usable);
}

std::shared_ptr<ExternalMta> ExternalMtas::get(const Norvander::Dns::IpAddress &address) const
{
    for (const auto &mta : _mtas)
        if (mta->contains(address)) return mta;
    return {};
}

} // namespace Local
