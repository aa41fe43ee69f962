/*
 * Fills the set by passing each trailer identifier to add(); a negative result becomes
 * SystemError.
 */
#include "ferrolyn/removed.h"

#include "ferrolyn/errors.h"
#include "ferrolyn/rawinput.h"

namespace Ferrolyn
{

Removed::Removed(RawInput &input)
{
    if (input.removals([this](const Identifier &identifier) { add(identifier); }) < 0) throw SystemError();
}

} // namespace Ferrolyn
