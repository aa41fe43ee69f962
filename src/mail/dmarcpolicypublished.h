#pragma once
#include "mail/dmarcsaxparsers.h"

namespace Norvander::XML
{
class Node;
}

namespace Norvander::Mail::DMARC
{

/// The policy the domain published, as the report states it.
class PolicyPublished : public XML::SaxBufferedHandler
{
public:
    PolicyPublished() = default;
    /// From a parsed tree: every "domain", "adkim", "aspf", "p", "sp", "pct" and "fo" element below `node`, at
    /// any depth, read from its text content as the reader would; a later one overrides an earlier one.
    explicit PolicyPublished(const XML::Node &node);

    XML::SaxHandler *startElement(const char *name, const XML::Attributes &attributes) override;

    LowerCaseStringSaxParser domain;
    AlignmentTypeSaxParser adkim{AlignmentType::unknown};
    AlignmentTypeSaxParser aspf{AlignmentType::unknown};
    DispositionTypeSaxParser p{DispositionType::none};
    DispositionTypeSaxParser sp{DispositionType::none};
    NumSaxParser<unsigned char> pct;
    StringSaxParser fo;

private:
    /// The member that reads the element of that name, or null.
    XML::SaxBufferedHandler *member(const char *name);
};

} // namespace Norvander::Mail::DMARC
