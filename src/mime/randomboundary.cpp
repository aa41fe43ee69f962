/*
 * Fills the string it inherits from with random characters and can write it to a stream.
 */
#include "mime/randomboundary.h"

#include <chrono>
#include <cstdint>
#include <random>

namespace Norvander::Mime
{

RandomBoundary::RandomBoundary()
{
    static const char characters[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Seeded once per thread, on first use; later boundaries of that thread continue the same
    // sequence.
    thread_local std::mt19937 engine(
        static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    // Both bounds are inclusive: 0 to 61 reaches the 62 characters but not the array's terminating
    // NUL.
    std::uniform_int_distribution<int> draw(0, 61);
    reserve(48);
    for (int i = 0; i < 48; ++i)
        push_back(characters[draw(engine)]);
}

std::ostream &operator<<(std::ostream &stream, const RandomBoundary &boundary)
{
    return stream.write(boundary.data(), static_cast<std::streamsize>(boundary.size()));
}

} // namespace Norvander::Mime
