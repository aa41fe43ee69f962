#pragma once
#include "mime/dkimsignature.h"

#include <memory>
#include <vector>

namespace Norvander::Mime
{

class Object;

/// Every readable DKIM-Signature field of a message, in header order; unreadable ones are passed over.
class DkimSignatures
{
public:
    explicit DkimSignatures(const Object &object);
    virtual ~DkimSignatures() = default;

    std::vector<std::unique_ptr<DkimSignature>> signatures;
};

} // namespace Norvander::Mime
