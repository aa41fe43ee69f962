#pragma once
#include "webpush/stringresult.h"

namespace Norvander::WebPush
{

/// Fresh random bytes for one message: the salt of its content encryption.
class Salt : public StringResult
{
public:
    static constexpr size_t length = 16;

    /// Throws OpenSSL::Exception when the generator fails.
    Salt();
};

} // namespace Norvander::WebPush
