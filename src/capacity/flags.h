#pragma once
/*
 * The capacity model: delivery limits that the delivery state and the SMTP client
 * obey, read from the settings database.
 *
 * `Flags` holds the tri-state behaviour switches of one capacity setting in two
 * bytes: a set-mask (bit n-1 is 1 when flag n is on or off, 0 when a more general
 * setting decides) and the value bits. A setting that lives in the delivery state
 * is recomputed on the main loop while SMTP workers read it, so both bytes are
 * atomic.
 */
#include <atomic>
#include <cstdint>
#include <initializer_list>

namespace Norvander::Httpd
{
class Variables;
}

namespace Capacity
{

class Flags
{
public:
    /// Flag n is bit n-1.
    enum Bit : uint8_t
    {
        TIMEOUT_MEANS_DELIVERED = 1,
        LOST_MEANS_DELIVERED = 2,
        INTRO_ERROR_LOW = 3,
        PREFER_IDLE_CONNECTIONS = 4,
        INTRO_ERROR_HIGH = 5,
        GREYLISTED_SRC_IP = 6,
        GREYLISTED_DST_IP = 7,
        RETRY_BIND_ERRORS = 8,
    };

    /// The two-bit choice of what an error reply to the greeting means, high bit first.
    static constexpr std::initializer_list<Bit> INTRO_ERROR = {INTRO_ERROR_HIGH, INTRO_ERROR_LOW};

    explicit Flags(uint8_t meaningful = 0, uint8_t values = 0) : _meaningful(meaningful), _values(values) {}
    /// The switches of a submitted console form: a number per switch (negative or
    /// unreadable: not set) and "intro_error" as one of its words.
    explicit Flags(const Norvander::Httpd::Variables &form);
    Flags(const Flags &other) : _meaningful(other.meaningful()), _values(other.values()) {}
    Flags &operator=(const Flags &other);
    /// The merge: both masks, and each side's value bits within its own mask.
    Flags(const Flags &a, const Flags &b);
    virtual ~Flags() = default;

    /// A negative value clears the listed flags' mask bits; otherwise the last listed
    /// flag takes the lowest bit of value, the one before it the next, and so on.
    void set(std::initializer_list<Bit> bits, short value);
    /// The listed flags as a number, the first the most significant; -1 when any is not set.
    int value(std::initializer_list<Bit> bits) const;
    /// "respect", "proceed", "failure", or "fallback" for 3 and for not set.
    const char *intro_error_value() const;

    /// The overlay: other's set flags replace these.
    void assign(const Flags &other);
    /// Copies the value bits (not the mask), atomically.
    void reset(const Flags &other) { _values.store(other.values()); }

    /// Same mask, and the same value bits inside it.
    bool operator==(const Flags &other) const
    {
        uint8_t mine = meaningful();
        return mine == other.meaningful() && ((values() ^ other.values()) & mine) == 0;
    }

    uint8_t meaningful() const { return _meaningful.load(); }
    uint8_t values() const { return _values.load(); }

private:
    static constexpr uint8_t mask(Bit bit) { return static_cast<uint8_t>(1u << (bit - 1)); }

    std::atomic<uint8_t> _meaningful;
    std::atomic<uint8_t> _values;
};

} // namespace Capacity
