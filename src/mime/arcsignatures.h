#pragma once
#include "mime/arcmessagesignature.h"
#include "mime/arcsealorder.h"
#include "mime/arcsealsignature.h"

#include <memory>
#include <string>
#include <vector>

namespace Norvander::Mime
{

class Object;

/// The parsed ARC chain of a message. Keeps a pointer into the message's header (through `order`): the message must
/// outlive it and stay unchanged while it is used. Never throws for what a header holds; problems go to `error`.
class ArcSignatures
{
public:
    explicit ArcSignatures(const Object &object);
    ArcSignatures(const ArcSignatures &) = delete;
    ArcSignatures &operator=(const ArcSignatures &) = delete;

    /// The newest set's message signature; empty (instance 0) when there is none.
    ArcMessageSignature signature;
    /// In instance order: element k has instance k+1.
    std::vector<ArcSealSignature> seals;
    /// Null when the sets could not be ordered.
    std::unique_ptr<ArcSealOrder> order;
    /// Why the chain is unusable; empty when it is usable.
    std::string error;

private:
    bool parseSignature();
    bool parseChain();
};

} // namespace Norvander::Mime
