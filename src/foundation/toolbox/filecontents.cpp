/*
 * Reads a file in binary mode into a string, byte for byte, leaving it empty when opening fails.
 */
#include "foundation/toolbox/filecontents.h"

#include <fstream>
#include <iterator>

namespace Norvander::Toolbox
{

FileContents::FileContents(const char *path)
{
    std::ifstream stream(path, std::ios::in | std::ios::binary);
    if (!stream.is_open()) return;
    _text.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

} // namespace Norvander::Toolbox
