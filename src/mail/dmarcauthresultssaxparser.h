#pragma once
#include "mail/dmarcsaxparsers.h"

#include <map>
#include <string>

namespace Norvander::Mail::DMARC
{

/// One dkim element of auth_results, being read.
class DkimAuthResultsSaxParser : public XML::SaxBufferedHandler
{
public:
    XML::SaxHandler *startElement(const char *name, const XML::Attributes &attributes) override;
    void clear();

    StringSaxParser domain;
    DkimAuthResultSaxParser result{DkimAuthResult::none};
};

/// One spf element of auth_results, being read.
class SpfAuthResultsSaxParser : public XML::SaxBufferedHandler
{
public:
    XML::SaxHandler *startElement(const char *name, const XML::Attributes &attributes) override;
    void clear();

    StringSaxParser domain;
    SpfAuthResultSaxParser result{SpfAuthResult::none};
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
