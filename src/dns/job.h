#pragma once
#include "dns/exception.h"
#include "dns/handler.h"
#include "dns/resolver/handler.h"
#include "dns/resolver/message.h"
#include "dns/resolver/record.h"

#include <memory>
#include <utility>

namespace Norvander::Dns
{

/// The question name of the query an operation sent last ("." for the root).
class QueryName
{
public:
    explicit QueryName(const DNS::Operation *operation) : _question(DNS::Request(operation), 0) {}
    virtual ~QueryName() = default;

    operator const char *() const { return _question.name(); }
    const char *name() const { return _question.name(); }
    int type() const { return _question.type(); }

private:
    DNS::Question _question;
};

/**
 * The job of one generic record lookup: turns the library's outcome into
 * exactly one callback on the handler and then deletes itself. Made on the
 * heap by the resolver, which hands it to the library and forgets it.
 */
template <typename Records> class Job : public DNS::SelfOwned
{
public:
    explicit Job(Dns::Handler *handler) : _handler(handler) {}
    virtual ~Job() = default;

    void onResolved(const DNS::Operation *operation, const DNS::Response &response) override
    {
        std::unique_ptr<Job> self(this);
        QueryName name(operation);
        try
        {
            Records records(response);
            if constexpr (requires { records.sort(); }) records.sort();
            _handler->onResolved(name, std::move(records));
        }
        catch (const Exception &error)
        {
            // also what the handler's own onResolved threw
            _handler->onError(name, error);
        }
        catch (...)
        {
            _handler->onError(name, Exception(Error::Unknown));
        }
    }

    void onFailure(const DNS::Operation *operation, int rcode) override
    {
        std::unique_ptr<Job> self(this);
        _handler->onError(QueryName(operation), RcodeException(rcode));
    }

    void onTimeout(const DNS::Operation *operation) override
    {
        std::unique_ptr<Job> self(this);
        _handler->onError(QueryName(operation), TimeoutException());
    }

private:
    Dns::Handler *_handler;
};

} // namespace Norvander::Dns
