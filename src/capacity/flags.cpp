/*
 * Fills the two flag bytes from a form, from numbers or from other flags, and reads them back as
 * numbers or words. set() and value() take the same bit lists in the same order, so a number
 * written with one comes back from the other. A clear mask bit makes the value bit meaningless, so
 * value() tests the mask first.
 */
#include "capacity/flags.h"

#include "httpd/variables.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace Capacity
{

namespace
{

// A switch of the form: -1 for not set, else 0 or 1. Out of the 32-bit range counts as
// unreadable; within it only the low 16 bits count, so 65535 reads as -1 and 65536 as 0.
int number(const char *text)
{
    if (text == nullptr) return -1;
    char *end = nullptr;
    // strtoll sets errno only on failure, so an earlier ERANGE would otherwise reject a good
    // number.
    errno = 0;
    long long parsed = std::strtoll(text, &end, 10);
    if (end == text || errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX) return -1;
    auto low = static_cast<int16_t>(static_cast<uint16_t>(parsed & 0xFFFF));
    if (low < 0) return -1;
    return low == 0 ? 0 : 1;
}

} // namespace

Flags::Flags(const Norvander::Httpd::Variables &form) : _meaningful(0), _values(0)
{
    static constexpr struct
    {
        const char *name;
        Bit bit;
    } switches[] = {
        {"timeout_means_delivered", TIMEOUT_MEANS_DELIVERED},
        {"lost_means_delivered", LOST_MEANS_DELIVERED},
        {"prefer_idle_connections", PREFER_IDLE_CONNECTIONS},
        {"greylisted_src_ip", GREYLISTED_SRC_IP},
        {"greylisted_dst_ip", GREYLISTED_DST_IP},
        {"retry_bind_errors", RETRY_BIND_ERRORS},
    };
    for (const auto &entry : switches)
        if (int value = number(form.get(entry.name)); value >= 0) set({entry.bit}, static_cast<short>(value));

    static constexpr const char *choices[] = {"respect", "proceed", "failure"};
    // The word's index is the two-bit number: "failure" is 2, which turns INTRO_ERROR_HIGH on and
    // INTRO_ERROR_LOW off. An unknown word leaves both unset.
    if (const char *text = form.get("intro_error"))
        for (short choice = 0; choice < 3; ++choice)
            if (std::strcmp(text, choices[choice]) == 0) set(INTRO_ERROR, choice);
}

Flags &Flags::operator=(const Flags &other)
{
    _meaningful.store(other.meaningful());
    _values.store(other.values());
    return *this;
}

// Value bits outside a side's own mask may be stale, so they are masked off before the OR; a
// switch set on both sides ends up on if either has it on.
Flags::Flags(const Flags &a, const Flags &b)
    : _meaningful(static_cast<uint8_t>(a.meaningful() | b.meaningful())),
      _values(static_cast<uint8_t>((a.values() & a.meaningful()) | (b.values() & b.meaningful())))
{
}

void Flags::set(std::initializer_list<Bit> bits, short value)
{
    if (value < 0)
    {
        for (Bit bit : bits)
            _meaningful.fetch_and(static_cast<uint8_t>(~mask(bit)));
        return;
    }
    // With INTRO_ERROR and 1, the low flag is visited first and takes 1; the high flag, after the
    // shift, takes 0.
    for (auto it = bits.end(); it != bits.begin();)
    {
        uint8_t bit = mask(*--it);
        _meaningful.fetch_or(bit);
        if ((value & 1) != 0)
            _values.fetch_or(bit);
        else
            _values.fetch_and(static_cast<uint8_t>(~bit));
        value = static_cast<short>(value >> 1);
    }
}

int Flags::value(std::initializer_list<Bit> bits) const
{
    uint8_t current = values();
    int result = 0;
    for (Bit bit : bits)
    {
        if ((meaningful() & mask(bit)) == 0) return -1;
        result = (result << 1) | ((current & mask(bit)) != 0 ? 1 : 0);
    }
    return result;
}

const char *Flags::intro_error_value() const
{
    switch (value(INTRO_ERROR))
    {
    case 0:
        return "respect";
    case 1:
        return "proceed";
    case 2:
        return "failure";
    default:
        return "fallback";
    }
}

void Flags::assign(const Flags &other)
{
    uint8_t theirs = other.meaningful();
    _meaningful.fetch_or(theirs);
    // With theirs 0x05, bits 0 and 2 come from other and the remaining six stay.
    _values.store(static_cast<uint8_t>((values() & ~theirs) | (other.values() & theirs)));
}

} // namespace Capacity
