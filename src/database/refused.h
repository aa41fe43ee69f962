#pragma once
#include <string>

namespace Database
{

/**
 * What a console request is refused for, before any engine sees it: the console answers 400 with the text. Not a
 * std::exception, so that no handler's catch of a library's errors takes it for one of those.
 */
struct Refused
{
    std::string text;
};

} // namespace Database
