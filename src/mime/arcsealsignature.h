#pragma once
#include "mime/dkimsignature.h"
#include "mime/line.h"

#include <cstdint>

namespace Norvander::Mime
{

class ArcMessageSignature;
class ArcSignData;

/// The ARC-Seal field: a DKIM tag list that signs every set up to its own.
class ArcSealSignature : public DkimSignature
{
public:
    ArcSealSignature() = default;
    /// Strict: typed grammars and the tags i, a, b, cv, d, s ("header is incomplete"; t= is only recommended);
    /// failures are std::runtime_error.
    ArcSealSignature(const char *data, size_t size, bool strict);
    /// Seals the chain of `data` with the new set's ARC-Authentication-Results line and signature; throws on failure.
    ArcSealSignature(const Capabilities &capabilities, const ArcSignData &data, const Line &results,
                     const ArcMessageSignature &signature);
    ~ArcSealSignature() override = default;

    bool complete() const override;
    Key key() const override;

    const std::string &cv() const { return get("cv"); }

    int32_t instance = 0;
};

} // namespace Norvander::Mime
