#pragma once

namespace Status
{

/**
 * The two stages of a message's way into the delivery tree, each running root → domain → group. `Route`: taken
 * from the outbox, the group has it validated and hands it to the root's routing checks (`Root::route`). `Queue`:
 * past those checks, passed on by the root (`Root::pass`), the group files it in a sending pair's queue or its
 * own (`DomainGroup::enqueue`). A message that waits for its domain to resolve starts again at `Route`. A
 * `Validator` carries the stage across the worker and hands it back unchanged, which is why it lives with it.
 */
enum class Intake
{
    Route,
    Queue,
};

} // namespace Status
