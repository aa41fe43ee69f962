#pragma once

namespace Norvander::Toolbox
{

/// libuuid, opened at run time. generate and unparse throw std::runtime_error when it is missing.
class Uuid
{
public:
    static bool valid();
    /// Fills 16 bytes.
    static void generate(unsigned char *uuid);
    /// Writes the 36-character text and a terminating zero (37 bytes).
    static void unparse(unsigned char *uuid, char *out);
};

} // namespace Norvander::Toolbox
