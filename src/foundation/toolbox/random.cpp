/*
 * Reduces a per-thread Mersenne twister, seeded with one word from a random device, to a
 * non-negative int.
 */
#include "foundation/toolbox/random.h"

#include <random>

namespace Norvander::Toolbox
{

int Random::rand()
{
    thread_local std::random_device device("default");
    thread_local std::mt19937 engine(device());
    return static_cast<int>(engine() % 2147483647u);
}

} // namespace Norvander::Toolbox
