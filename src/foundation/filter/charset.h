#pragma once
#include "foundation/filter/filter.h"

#include <iconv.h>
#include <string>

namespace Norvander::Filter
{

/**
 * Converts a byte stream between character sets with iconv, transliterating what
 * the target lacks. Invalid bytes are dropped one at a time; an incomplete sequence
 * at the end of a piece waits for the next one and is lost if none comes.
 */
class Charset : public Filter
{
public:
    /// Throws std::runtime_error "Conversion not possible" when iconv cannot convert `from` into `to`.
    Charset(const char *from, const char *to, Result *next);
    ~Charset() override;

    using Filter::process;
    size_t process(const char *data, size_t size, bool stable) override;

private:
    iconv_t _descriptor;
    std::string _pending;
};

} // namespace Norvander::Filter
