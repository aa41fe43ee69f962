#pragma once
#include "dns/deferred.h"

#include <string>

namespace Norvander::Dns
{

class Handler;

/**
 * Reports "invalid domain name" (kind Unknown) for a lookup by name that the
 * resolver library refused, through onError(name, Exception). Made on the heap
 * on the resolver's loop; nobody keeps it.
 */
class SyntaxError : public Deferred
{
public:
    SyntaxError(Norvander::Event::Loop *loop, const char *name, Dns::Handler *handler);
    ~SyntaxError() override;

private:
    std::string _name;
    Dns::Handler *_handler;
};

} // namespace Norvander::Dns
