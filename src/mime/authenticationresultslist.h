#pragma once
#include "mime/authenticationresults.h"

#include <vector>

namespace Norvander::Mime
{

/// The parsed Authentication-Results fields of one message that ARC sealing takes as its own findings.
class AuthenticationResultsList
{
public:
    virtual ~AuthenticationResultsList() = default;

    std::vector<AuthenticationResults> items;
};

} // namespace Norvander::Mime
