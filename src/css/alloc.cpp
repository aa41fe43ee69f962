// Alone in its object file: a test binary that defines its own CSSalloc
// (one that fails on demand) links that one instead.
#include "css/lexer.h"

#include <cstdlib>

void *CSSalloc(size_t size, void *)
{
    return std::malloc(size);
}
