#pragma once
#include <atomic>
#include <cstdint>

namespace Status
{

/**
 * One byte of single-bit requests that one thread sets and another takes,
 * lowest bit first. Both operations are locked instructions, so whatever the
 * setter wrote before `set` is visible to the thread that takes the bit. Only
 * the taking side ever clears bits.
 */
template <typename Bit> class InstructionQueue
{
public:
    InstructionQueue() = default;
    InstructionQueue(const InstructionQueue &) = delete;
    InstructionQueue &operator=(const InstructionQueue &) = delete;
    virtual ~InstructionQueue() = default;

    /// True when the bit was not set before: only then does the other side need a wake-up.
    bool set(Bit bit)
    {
        auto mask = static_cast<uint8_t>(bit);
        uint8_t old = _word.load();
        while (!_word.compare_exchange_weak(old, static_cast<uint8_t>(old | mask)))
        {
        }
        return (old & mask) == 0;
    }

    /// Clears and returns the lowest set bit; 0 when the word is empty.
    Bit take()
    {
        uint8_t word = _word.load();
        auto lowest = static_cast<uint8_t>(word & -word);
        if (lowest != 0) _word.fetch_xor(lowest);
        return static_cast<Bit>(lowest);
    }

    uint8_t value() const { return _word.load(); }

private:
    std::atomic<uint8_t> _word{0};
};

} // namespace Status
