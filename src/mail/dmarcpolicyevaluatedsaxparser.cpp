/*
 * Routes disposition, dkim and spf elements to their value parsers; returning itself for others
 * keeps names nested inside them reachable.
 */
#include "mail/dmarcpolicyevaluatedsaxparser.h"

#include <cstring>

namespace Norvander::Mail::DMARC
{

XML::SaxHandler *PolicyEvaluatedSaxParser::startElement(const char *name, const XML::Attributes &)
{
    if (std::strcmp(name, "disposition") == 0) return &disposition;
    if (std::strcmp(name, "dkim") == 0) return &dkim;
    if (std::strcmp(name, "spf") == 0) return &spf;
    return this;
}

} // namespace Norvander::Mail::DMARC
