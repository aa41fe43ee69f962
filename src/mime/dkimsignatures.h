#pragma once
#include "mime/dkimsignature.h"
#include "mime/string.h"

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
    /// The bytes of the value each signature was read from, by the same index: a view into the message text, which
    /// stays where it is when the header's lines are edited.
    std::vector<String> values;
};

} // namespace Norvander::Mime
