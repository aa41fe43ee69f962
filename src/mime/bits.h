#pragma once

namespace Norvander::Mime
{

/// Whether a NUL-terminated text has a byte of 0x80 or above; a null text has none.
class Bits
{
public:
    explicit Bits(const char *text)
    {
        if (text == nullptr) return;
        for (; *text != '\0'; ++text)
            if (static_cast<unsigned char>(*text) >= 0x80)
            {
                eightbit = true;
                return;
            }
    }
    virtual ~Bits() = default;

    operator bool() const { return eightbit; }

    bool eightbit = false;
};

} // namespace Norvander::Mime
