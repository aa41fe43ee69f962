#pragma once
#include "mime/encodable.h"
#include "mime/string.h"

namespace Norvander::Mime
{

/// The text after the closing delimiter of a multipart body, or a last part that no delimiter closed.
class Epilogue : public String, public Encodable
{
public:
    Epilogue() = default;
    Epilogue(const char *data, size_t size, bool unclosed = false) : String(data, size), unclosed(unclosed) {}

    using Encodable::encode;
    /// Nothing for an empty text; otherwise the text, ending in CR LF.
    uint64_t encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const override;

    /// The text of a last part that no closing delimiter ended; the delimiter line before it stays non-closing.
    bool unclosed = false;
};

} // namespace Norvander::Mime
