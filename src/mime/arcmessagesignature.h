#pragma once
#include "mime/dkimsignature.h"

#include <cstdint>

namespace Norvander::Mime
{

class ArcSignData;

/// The ARC-Message-Signature field: a DKIM tag list whose i= is the instance of its set.
class ArcMessageSignature : public DkimSignature
{
public:
    ArcMessageSignature() = default;
    /// Strict: typed grammars and the tags i, a, b, bh, d, s with a non-empty h= ("header is incomplete"). Every
    /// failure is a std::runtime_error, also a missing or unreadable i=.
    ArcMessageSignature(const char *data, size_t size, bool strict);
    /// Signs the message of `data` as it stands, as the set `data.instance`; throws on failure.
    ArcMessageSignature(const Capabilities &capabilities, ArcSignData &data, long expire, bool oversign);
    ~ArcMessageSignature() override = default;

    bool complete() const override;
    Key key() const override;
    const Value &original(const Header &header) const override;

    /// The i= tag of a parsed ARC signature as a number; a missing tag is "header is incomplete".
    static int32_t instanceOf(const DkimSignature &signature);

    int32_t instance = 0;
};

} // namespace Norvander::Mime
