/*
 * Hands each dkim or spf element to a reused sub-parser and, once that child ends, files its
 * result by domain.
 */
#include "mail/dmarcauthresultssaxparser.h"

#include <cstring>

namespace Norvander::Mail::DMARC
{

XML::SaxHandler *AuthResultsSaxParser::startElement(const char *name, const XML::Attributes &)
{
    if (std::strcmp(name, "dkim") == 0)
    {
        // The same parser serves every dkim element, so without this an element lacking a result
        // would inherit the previous one's.
        dkimParser.clear();
        return &dkimParser;
    }
    if (std::strcmp(name, "spf") == 0)
    {
        spfParser.clear();
        return &spfParser;
    }
    return this;
}

void AuthResultsSaxParser::endElement(const char *, XML::SaxHandler *child)
{
    if (child == &dkimParser && !dkimParser.domain.value().empty())
        dkimResults.emplace(dkimParser.domain.value(), dkimParser.result.value());
    else if (child == &spfParser && !spfParser.domain.value().empty())
        spfResults.emplace(spfParser.domain.value(), spfParser.result.value());
}

} // namespace Norvander::Mail::DMARC
