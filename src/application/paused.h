#pragma once
#include <cstdint>

/// Why delivery is held. The application keeps a set of these bits; the outbox is consumed only while it is empty.
class Paused
{
public:
    enum Reason : uint8_t
    {
        /// the installed settings hold a pause of every delivery
        everything = 2,
        /// the sending MTAs are still being loaded
        loading = 4,
    };
};
