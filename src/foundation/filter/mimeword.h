#pragma once
#include "foundation/filter/filter.h"

#include <string>

namespace Norvander::Filter
{

/**
 * One word of a header value, recognised as an encoded word "=?charset?q|b?text?="
 * or not. It points into the caller's bytes and owns nothing, so those bytes must
 * outlive it.
 */
class MimeWord
{
public:
    MimeWord(const char *data, size_t size, bool stable);
    virtual ~MimeWord() = default;

    bool encoded() const { return _encoding != 0; }
    /// The charset, cut at a "*" that starts a language tag; empty for a plain word.
    const std::string &charset() const { return _charset; }
    /// 'q', 'b', or 0 for a plain word.
    char encoding() const { return _encoding; }

    /**
     * Writes the word into `result`, converted into `charset` when encoded; returns
     * the bytes written. A charset that iconv cannot convert writes nothing;
     * exceptions of `result` are caught and what was written stays.
     */
    size_t write(const char *charset, Result *result) const;

private:
    size_t writeQ(Result *converter) const;

    std::string _charset;
    char _encoding = 0;
    const char *_data;
    size_t _size;
    bool _stable;
};

} // namespace Norvander::Filter
