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

    /// The document once the piece completes it, else null. `size` 0 means up to the NUL.
    Value parse(const char *data, size_t size);
    /// Forgets a partial document so that the next piece starts a new one.
    void reset();
    /// Whether the last piece ended in a parse error (not merely an incomplete document).
    bool failed() const { return _failed; }

private:
    fjson_tokener *_tokener;
    bool _failed = false;
};

} // namespace Norvander::JSON
