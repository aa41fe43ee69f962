#pragma once
#include "foundation/json/value.h"

#include <cstddef>

namespace Norvander::JSON
{

/**
 * Incremental parsing of documents that arrive in pieces. Keeps the partial
 * document between calls; one thread at a time.
 */
class Tokenizer
{
public:
    Tokenizer();
    Tokenizer(const Tokenizer &) = delete;
    Tokenizer &operator=(const Tokenizer &) = delete;
    virtual ~Tokenizer();

    /// The document once the piece completes it, else null. `size` 0 means up to the NUL. Only white space may
    /// follow a document until `reset`: anything else, in the same piece or a later one, is a parse error.
    Value parse(const char *data, size_t size);
    /// Forgets a partial document so that the next piece starts a new one.
    void reset();
    /// Whether the last piece ended in a parse error (not merely an incomplete document). A piece after the
    /// document with more than white space is one too: the text was no single document after all.
    bool failed() const { return _failed; }

private:
    fjson_tokener *_tokener;
    bool _failed = false;
    /// A document was completed: the rest may be white space only.
    bool _complete = false;
};

} // namespace Norvander::JSON
