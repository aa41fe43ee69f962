#pragma once
#include <ostream>
#include <string>

namespace Norvander::Mime
{

/// A new boundary for a multipart body: 48 letters and digits from a per-thread generator; no locking.
class RandomBoundary : public std::string
{
public:
    RandomBoundary();
};

std::ostream &operator<<(std::ostream &stream, const RandomBoundary &boundary);

} // namespace Norvander::Mime
