#pragma once
#include "ferrolyn/identifier.h"

#include <cstddef>
#include <unordered_set>

namespace Ferrolyn
{

/// The identifiers of removed records, as a reader loads them from the file's trailer; one thread at a time.
class RawInput;

class Removed
{
public:
    Removed() = default;
    /// Every identifier of the input's removal trailer; SystemError when they cannot be read.
    explicit Removed(RawInput &input);
    virtual ~Removed() = default;

    bool contains(const Identifier &identifier) const { return _identifiers.contains(identifier); }
    /// No effect when it is present.
    void add(const Identifier &identifier) { _identifiers.insert(identifier); }
    size_t size() const { return _identifiers.size(); }

private:
    std::unordered_set<Identifier, Identifier::Hash> _identifiers;
};

} // namespace Ferrolyn
