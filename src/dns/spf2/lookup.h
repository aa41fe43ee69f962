#pragma once
#include "dns/resolver/handler.h"
#include "dns/spf2/context.h"
#include "dns/spf2/record.h"

#include <cstddef>
#include <optional>
#include <string>

namespace Norvander::Dns::Spf2
{

/**
 * The evaluation of one domain's SPF record within a check: the TXT query,
 * the choice of the one SPF record, then its terms in order, each step in a
 * later loop pass. Owns itself from start until its one report, which calls
 * the continuation and then deletes it.
 */
class Lookup : public DNS::Handler, public Procedure
{
public:
    /**
     * Starts the evaluation of domain's record. A domain without SPF record (no
     * record, NXDOMAIN, a name that cannot be queried) yields none, or
     * permerror with missingIsPermerror (include and redirect targets).
     */
    static void start(Context &context, const std::string &domain, bool missingIsPermerror, Continuation continuation);

    void onResolved(const DNS::Operation *operation, const DNS::Response &response) override;
    void onFailure(const DNS::Operation *operation, int rcode) override;

    void report(const char *result) override;
    void proceed() override;
    void lookup(const std::string &domain, bool missingIsPermerror, Continuation continuation) override;

    virtual ~Lookup() = default;

private:
    Lookup(Context &context, const std::string &domain, bool missingIsPermerror, Continuation continuation);

    const char *missing() const { return _missingIsPermerror ? permerror : none; }

    Context &_context;
    std::string _domain;
    bool _missingIsPermerror;
    std::optional<Record::Terms> _terms;
    size_t _next = 0;
    Continuation _continuation;
};

} // namespace Norvander::Dns::Spf2
