#include "dns/resolver/idgenerator.h"

namespace DNS
{

IdGenerator::IdGenerator() : _engine(std::random_device()()) {}

IdGenerator::IdGenerator(unsigned seed) : _engine(seed) {}

uint16_t IdGenerator::generate()
{
    std::lock_guard<std::mutex> lock(_mutex);
    return static_cast<uint16_t>(_distribution(_engine));
}

IdGenerator randomids;

} // namespace DNS
