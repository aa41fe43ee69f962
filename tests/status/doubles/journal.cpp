#include "status/doubles/journal.h"

#include <utility>

namespace Doubles
{

std::vector<std::string> &journal()
{
    static std::vector<std::string> lines;
    return lines;
}

void record(std::string line)
{
    journal().push_back(std::move(line));
}

} // namespace Doubles
