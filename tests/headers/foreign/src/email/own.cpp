/*
 * Defines the rule's matching, which accepts any text, null included.
 */
#include "local/rule.h"

namespace Local
{
bool Rule::matches(const char *) const
{
    return true;
}
} // namespace Local
