#pragma once
#include "nosql/core.h"

#include <string>

namespace Norvander::NoSql::Detail
{

/// An engine that cannot work here: it reports why once and answers every operation with failure.
class FailedCore : public Core
{
public:
    FailedCore(Event::Loop *loop, Connection *connection, Monitor *monitor, std::string reason)
        : Core(loop, connection, monitor), _reason(std::move(reason))
    {
    }

    void start() override { failed(_reason); }
    bool threaded() const override { return false; }

    /// Why the Couchbase engine does not run.
    static std::string couchbase();

protected:
    void perform(Request &&request) override { request.answer(false); }

private:
    std::string _reason;
};

} // namespace Norvander::NoSql::Detail
