#pragma once
#include "mail/dmarcsaxparsers.h"

#include <cstring>
#include <map>
#include <string>

namespace Norvander::Mail::DMARC
{

/// One dkim or spf element of auth_results, being read: its domain and result.
template <typename ResultParser> class AuthResultSaxParser : public XML::SaxBufferedHandler
{
public:
    XML::SaxHandler *startElement(const char *name, const XML::Attributes &) override
    {
        if (std::strcmp(name, "domain") == 0) return &domain;
        if (std::strcmp(name, "result") == 0) return &result;
        return this;
    }
    /// Back to an empty domain and the result none.
    void clear()
    {
        domain = StringSaxParser();
        result = ResultParser();
    }

    StringSaxParser domain;
    ResultParser result;
};

class DkimAuthResultsSaxParser : public AuthResultSaxParser<DkimAuthResultSaxParser>
{
};

class SpfAuthResultsSaxParser : public AuthResultSaxParser<SpfAuthResultSaxParser>
{
};

/// Every dkim and spf result of a record by domain; the first result for a domain stays, one without domain is
/// dropped.
class AuthResultsSaxParser : public XML::SaxBufferedHandler
{
public:
    XML::SaxHandler *startElement(const char *name, const XML::Attributes &attributes) override;
    void endElement(const char *name, XML::SaxHandler *child) override;

    DkimAuthResultsSaxParser dkimParser;
    SpfAuthResultsSaxParser spfParser;
    std::map<std::string, DkimAuthResult> dkimResults;
    std::map<std::string, SpfAuthResult> spfResults;
};

} // namespace Norvander::Mail::DMARC
