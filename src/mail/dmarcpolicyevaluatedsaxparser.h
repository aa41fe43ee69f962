#pragma once
#include "mail/dmarcsaxparsers.h"

namespace Norvander::Mail::DMARC
{

/// What the receiver decided for one record's messages.
class PolicyEvaluatedSaxParser : public XML::SaxBufferedHandler
{
public:
    XML::SaxHandler *startElement(const char *name, const XML::Attributes &attributes) override;

    PolicyDispositionSaxParser disposition{DispositionType::none};
    PolicyResultSaxParser dkim{PolicyResult::unknown};
    PolicyResultSaxParser spf{PolicyResult::unknown};
};

} // namespace Norvander::Mail::DMARC
