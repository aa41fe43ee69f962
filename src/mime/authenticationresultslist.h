#pragma once
#include "mime/authenticationresults.h"
#include "mime/value.h"

#include <vector>

namespace Norvander::Mime
{

/// The parsed Authentication-Results fields of one message that ARC sealing takes as its own findings.
class AuthenticationResultsList
{
public:
    virtual ~AuthenticationResultsList() = default;

    std::vector<AuthenticationResults> items;
    /// The field values as they came, one per item: sealing copies them with their comments and layout.
    std::vector<Value> values;
};

} // namespace Norvander::Mime
