/*
 * Declares a rule whose matching is defined under another directory.
 */
#pragma once
namespace Local
{
class Rule
{
public:
    bool matches(const char *text) const;
};
} // namespace Local
