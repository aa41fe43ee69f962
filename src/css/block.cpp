#include "css/block.h"

#include "css/lexer.h"

#include <climits>
#include <cstring>
#include <new>
#include <stdexcept>

namespace Norvander::CSS
{

void Block::append(const char *text, size_t length)
{
    Scanner scanner(this);
    scanner.run(text, length);
}

Scanner::Scanner(Block *root) : _root(root)
{
    if (CSSlex_init(&_handle) != 0) throw std::bad_alloc();
}

Scanner::~Scanner()
{
    CSSlex_destroy(_handle);
}

void Scanner::run(const char *text, size_t length)
{
    // the scanner counts its buffer in an int, with room for two end markers
    if (length > static_cast<size_t>(INT_MAX) - 2) throw std::length_error("CSS text too long");
    // the scanner writes into its buffer (it terminates each token in place)
    _copy = std::make_unique_for_overwrite<char[]>(length + 2);
    if (length > 0) memcpy(_copy.get(), text, length);
    _copy[length] = _copy[length + 1] = '\0';
    CSS_scan_owned(_copy.get(), length + 2, _handle);

    Block *state = _root;
    while (int token = CSSlex(_handle))
    {
        Block *next = state->process(token, CSSget_text(_handle), static_cast<size_t>(CSSget_leng(_handle)));
        state = next != nullptr ? next : _root;
    }
}

} // namespace Norvander::CSS
