#pragma once
#include <vector>

namespace Email
{
class Message;
}

namespace Doubles
{

/// A message put back into its domain group (its identity only: the share went to the group), and whether it was
/// to be offered to a connection at once.
struct Requeued
{
    const Email::Message *message;
    bool process;
};

/// What the domain-group double took back, in order; tests clear it. Main loop only.
std::vector<Requeued> &requeued();

} // namespace Doubles
