#pragma once
#include "foundation/filter/filter.h"
#include "foundation/toolbox/utf8.h"

#include <cstdint>

namespace Norvander::Filter
{

/**
 * Passes well-formed UTF-8 and removes every ill-formed sequence (overlong forms,
 * surrogates, values above U+10FFFF, stray bytes), optionally writing one U+FFFD
 * per rejection. The output does not depend on where the input is cut; a character
 * still incomplete when the stream ends is dropped without a U+FFFD.
 */
class Utf8Validate : public Filter
{
public:
    Utf8Validate(Result *next, bool replace) : Filter(next), _replace(replace) {}

    using Filter::process;
    size_t process(const char *data, size_t size, bool stable) override;

    /// Advances the state by one byte and returns it: 0 complete, 1 rejected, else inside a character.
    int check(unsigned char byte) { return _state = step(_state, byte); }
    static int step(int state, unsigned char byte) { return Toolbox::utf8State(state, byte); }
    size_t dumpcache();

    static constexpr const char *replacement = Toolbox::utf8Replacement;

private:
    int _state = 0;
    char _cache[4] = {};
    size_t _cached = 0;
    bool _replace;
};

} // namespace Norvander::Filter
