#pragma once
// Cross-checks against outside programs.
#include "fixtures/command.h"

#include <string>

namespace CommandTest
{

/// Standard output of a command run on a file holding `input`.
inline std::string run(const std::string &command, const std::string &input)
{
    const Fixtures::TempDir dir("tessarin-command");
    Fixtures::writeFile(dir / "input", input);
    return Fixtures::run(command + " " + (dir / "input"));
}

} // namespace CommandTest
