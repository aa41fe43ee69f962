#pragma once
#include "tessarin/token.h"

#include <cstddef>
#include <memory>

namespace Tessarin::Internal
{

class TokenProcessor;

/**
 * The scanner of one syntax version, which cuts template text into tokens and
 * feeds them to a token processor. The two versions differ in two points only:
 * a brace followed by white space, and the regular-expression operator "=~"
 * (second version only). The scanner never allocates beyond the tokens it makes
 * and never ends the process: running out of memory is a `std::bad_alloc`.
 * One tokenizer serves one compilation.
 */
template <int Version> class BasicTokenizer
{
public:
    BasicTokenizer() = default;
    BasicTokenizer(const BasicTokenizer &) = delete;
    BasicTokenizer &operator=(const BasicTokenizer &) = delete;
    virtual ~BasicTokenizer() = default;

    /**
     * Scans all `size` bytes, which must stay valid during the call, and feeds the
     * tokens and finally the end of input to `processor`. False at the first token
     * the processor refuses or at an unknown token, with the processor's error
     * message set; an empty text feeds nothing at all and gives true.
     */
    bool process(TokenProcessor *processor, const char *buffer, size_t size);

    /// The line reached so far, from 1; line feeds inside tags and strings do not count.
    int line() const { return _line; }

    /// For tests and tools: starts scanning `size` bytes that outlive the scan.
    void start(const char *buffer, size_t size);
    /// The next token code: `Tokens::EndOfInput` at the end, `Tokens::Unknown` for no token of the mode.
    int next();
    /// The text of the token `next` returned, or null when it has none; the caller owns it.
    Token *take() { return _token.release(); }

private:
    enum class Mode
    {
        Text,
        RawText,
        Expression,
        Identifier,
        DoubleQuoted,
        SingleQuoted,
        Literal,
    };

    int text();
    int rawText();
    int expression();
    int identifier();
    int quoted(char quote);
    int literal();
    /// Whether the bytes at the position start with `word`, letters in any case.
    bool startsWith(const char *word) const;
    /// Appends a line feed (counting it) or a run of bytes up to a brace or line feed; false at a brace.
    bool collectPlain();
    /// Ends the token being collected and makes it the current one.
    int emit(int code);
    int word(int code, size_t length);

    struct Scanner
    {
        const char *position = nullptr;
        const char *end = nullptr;
        Mode mode = Mode::Text;
        /// The raw text, string or literal block being collected.
        std::unique_ptr<Token> collected;
    };

    Scanner _scanner;
    int _line = 1;
    std::unique_ptr<Token> _token;
};

namespace v1
{
/// The first syntax: message personalisation, log formats, older responsive documents.
class Tokenizer : public BasicTokenizer<1>
{
};
} // namespace v1

namespace v2
{
/// The second syntax: responsive documents from version 23.
class Tokenizer : public BasicTokenizer<2>
{
};
} // namespace v2

extern template class BasicTokenizer<1>;
extern template class BasicTokenizer<2>;

} // namespace Tessarin::Internal
