#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace Norvander::Toolbox
{

/// The UTF-8 decoder's table: byte classes (256 entries), then the next state for 16 * state + class (9 states).
extern const uint8_t utf8Table[400];
/// The state after `byte` in `state`: 0 a complete character, 1 rejected, else inside a character.
inline int utf8State(int state, unsigned char byte)
{
    return utf8Table[256 + 16 * state + utf8Table[byte]];
}
/// U+FFFD REPLACEMENT CHARACTER, 3 bytes.
inline constexpr char utf8Replacement[4] = "\xEF\xBF\xBD";

/**
 * One step through bytes that should be UTF-8: `valid`, the well-formed characters at the start (maybe none), then
 * `invalid`, the ill-formed sequence that follows them, empty only when the text ends well-formed. An ill-formed
 * sequence is a maximal subpart (Unicode's recommended practice, as WHATWG decoders count): the bytes of a character
 * begun right up to the first byte that cannot continue it (which starts the next step), or one byte that can begin
 * no character (a stray continuation byte, 0xC0, 0xC1, 0xF5-0xFF). So overlong forms, surrogates and values above
 * U+10FFFF give one sequence per byte, a character cut short (also by the text's end) one sequence.
 */
struct Utf8Step
{
    std::string_view valid;
    std::string_view invalid;
};
Utf8Step utf8Step(std::string_view text);

/// The text with U+FFFD in place of each ill-formed sequence (as `utf8Step` counts them): for bytes from outside
/// (a file name, a server's reply) that go into JSON, which must be UTF-8. Well-formed text comes back as it was.
std::string validUtf8(std::string_view text);

} // namespace Norvander::Toolbox
