#pragma once
#include "foundation/filter/charset.h"
#include "foundation/filter/hexdecode.h"
#include "foundation/filter/string.h"

#include <string>

namespace Norvander::Mime
{

/**
 * Percent-decodes RFC 2231 text and converts it from its charset to UTF-8 into
 * `output`. The conversion state lasts across calls, so a character may span two
 * sections; bytes that do not convert are dropped.
 */
class ParamDecoder
{
public:
    /// Throws std::runtime_error "Conversion not possible" when iconv does not know the charset.
    explicit ParamDecoder(const char *charset);
    ParamDecoder(const ParamDecoder &) = delete;
    ParamDecoder &operator=(const ParamDecoder &) = delete;
    virtual ~ParamDecoder() = default;

    void decode(const char *data, size_t size) { _hex.append(data, size, false); }
    /// Bytes that are already UTF-8, appended as they are.
    void append(const std::string &text) { output.append(text); }

    std::string output;

private:
    Filter::String _string;
    Filter::Charset _charset;
    Filter::HexDecode _hex;
};

} // namespace Norvander::Mime
