#pragma once
/*
 * The CSS library (Norvander::CSS): a flex scanner (scanner.l, token codes in
 * tokens.h) cuts CSS text into tokens, and a tree of parser states derived from
 * `Block` consumes them one at a time, building the data model as it goes:
 * identifiers and strings (identifier.h, string.h), declaration lists of rule
 * bodies and style attributes (declarations.h).
 *
 * Malformed CSS is never an error: what a state cannot use is ignored or handed
 * back to the root, and parsing runs to the end of the text (or to a NUL byte
 * outside strings and comments). Every scan has a scanner instance of its own, so
 * different blocks may be fed on different threads; one block must not be fed by
 * two threads at once. A scanner that runs out of memory throws std::bad_alloc.
 */
#include <cstddef>
#include <memory>
#include <string>

namespace Norvander::CSS
{

/// A parser state.
class Block
{
public:
    /**
     * Offers one token (a code of tokens.h, or a single character's byte as a signed char).
     * Returns the state that takes the next token, or null when the token is not this
     * state's, so the root gets it. `text` is NUL-terminated at `length` and valid only
     * during the call.
     */
    virtual Block *process(int token, const char *text, size_t length) = 0;
    /// The state as CSS text.
    virtual std::string toString() const = 0;
    virtual ~Block() = default;

    /// Scans `text` and feeds its tokens to the states, starting here. May be called
    /// again; states keep their progress, but no token spans two calls.
    void append(const char *text, size_t length);
};

/// One flex scanner instance over a private copy of one text; tokens that a state
/// answers null to go back to the root.
class Scanner
{
public:
    explicit Scanner(Block *root);
    Scanner(const Scanner &) = delete;
    Scanner &operator=(const Scanner &) = delete;
    virtual ~Scanner();

    /// Feeds every token of `text` to the states; once per scanner.
    void run(const char *text, size_t length);

private:
    Block *_root;
    void *_handle = nullptr;
    std::unique_ptr<char[]> _copy;
};

} // namespace Norvander::CSS
