#pragma once
#include "dns/exception.h"

namespace Norvander::Dns
{

/// A host name that libidn refused, with libidn's text.
class IdnException : public Exception
{
public:
    explicit IdnException(const char *text) : Exception(text, Error::Unknown) {}
};

} // namespace Norvander::Dns
