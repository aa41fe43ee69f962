#pragma once
#include <array>

namespace Norvander::Filter
{

namespace Detail
{
constexpr std::array<unsigned char, 256> hexValues()
{
    std::array<unsigned char, 256> values{};
    for (auto &value : values)
        value = 64;
    for (int i = 0; i < 10; ++i)
        values['0' + i] = static_cast<unsigned char>(i);
    for (int i = 0; i < 6; ++i)
        values['A' + i] = values['a' + i] = static_cast<unsigned char>(10 + i);
    return values;
}
} // namespace Detail

/// The three-character escape "=" and two upper-case hex digits, as quoted-printable and Q words write it.
class MimeHex
{
public:
    explicit MimeHex(char c)
    {
        auto byte = static_cast<unsigned char>(c);
        _text[0] = '=';
        _text[1] = hexChars[byte >> 4];
        _text[2] = hexChars[byte & 0x0F];
    }
    virtual ~MimeHex() = default;

    /// The byte the two digits at `digits` stand for; a non-hex digit counts 64 and is not checked.
    static char byte(const char *digits)
    {
        int high = hexTable[static_cast<unsigned char>(digits[0])];
        int low = hexTable[static_cast<unsigned char>(digits[1])];
        return static_cast<char>(((high << 4) | low) & 0xFF);
    }
    char byte() const { return byte(_text + 1); }
    const char *data() const { return _text; }

    static constexpr char hexChars[17] = "0123456789ABCDEF";
    /// 0 to 15 for the hex digits of either case, 64 for every other byte.
    static constexpr std::array<unsigned char, 256> hexTable = Detail::hexValues();

private:
    char _text[3];
};

} // namespace Norvander::Filter
