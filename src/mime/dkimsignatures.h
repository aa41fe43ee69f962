#pragma once
#include "mime/dkimsignature.h"

#include <memory>
#include <vector>

namespace Norvander::Mime
{

class Line;
class Object;

/// Every readable DKIM-Signature field of a message, in header order; unreadable ones are passed over.
class DkimSignatures
{
public:
    explicit DkimSignatures(const Object &object);
    virtual ~DkimSignatures() = default;

    std::vector<std::unique_ptr<DkimSignature>> signatures;
    /// The line each signature was read from, by the same index; they point into the object's header.
    std::vector<const Line *> lines;
};

} // namespace Norvander::Mime
