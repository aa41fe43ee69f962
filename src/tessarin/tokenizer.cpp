/*
 * Cuts template text into tokens with a state machine: `process` pulls codes from `next` one by
 * one and hands each, with its text, to the processor until the input ends or a token fails.
 * `next` runs the step of the current mode until one yields a code other than `More`. The steps
 * share `_scanner`: its position only moves forward, and its mode picks the step that runs next.
 * Text gathered over several steps grows in `collected` and becomes `_token` through `emit`;
 * shorter texts go straight into `_token`, and tokens without text leave it null. `start` has to
 * run before the first `next`.
 */
#include "tessarin/tokenizer.h"

#include "tessarin/tokenprocessor.h"

#include <cstring>
#include <iterator>
#include <string_view>

namespace Tessarin::Internal
{

namespace
{

/// What a scanner step returns when it produced no token and scanning goes on.
constexpr int More = -2;

// Plain ASCII ranges, free of the locale: a byte from 0x80 on is no letter, whether `char` is
// signed or not, so UTF-8 sequences never become part of a name.
bool letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool digit(char c)
{
    return c >= '0' && c <= '9';
}
char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

/// Keywords and word operators match in any letter case.
bool same(std::string_view text, std::string_view keyword)
{
    // Equal sizes make `keyword[i]` below valid. Only `text` is lowered, so `keyword` has to be
    // given in lower case: "IF" matches "if", but nothing matches "IF".
    if (text.size() != keyword.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (lower(text[i]) != keyword[i]) return false;
    return true;
}

/// Where a run of bytes other than the opening brace and the line feed ends.
const char *plain(const char *position, const char *end)
{
    while (position < end && *position != '{' && *position != '\n')
        ++position;
    return position;
}

// One word operator. The text must be in lower case because `startsWith` lowers only the input;
// the order of the table is free because the lookup keeps the longest match.
struct Word
{
    const char *text;
    int code;
};

// "gte" and "lte" mean greater and less, not or-equal; no word boundary is needed after any of them.
constexpr Word operators[] = {
    {"true", Tokens::True}, {"false", Tokens::False}, {"and", Tokens::And}, {"or", Tokens::Or},
    {"in", Tokens::In},     {"as", Tokens::As},       {"to", Tokens::To},   {"eq", Tokens::Eq},
    {"ne", Tokens::Ne},     {"gte", Tokens::Gt},      {"gt", Tokens::Gt},   {"lte", Tokens::Lt},
    {"lt", Tokens::Lt},     {"ge", Tokens::Ge},       {"le", Tokens::Le},   {"not", Tokens::Not},
};

} // namespace

template <int Version> bool BasicTokenizer<Version>::process(TokenProcessor *processor, const char *buffer, size_t size)
{
    if (size == 0) return true;
    start(buffer, size);
    for (;;)
    {
        const int code = next();
        // At the end, the processor's own answer is the result, so a template that stops in the
        // middle of a tag can still be refused here.
        if (code == Tokens::EndOfInput) return processor->process(Tokens::EndOfInput, nullptr);
        if (code == Tokens::Unknown)
        {
            processor->error("Unknown token");
            return false;
        }
        // `take` gives up ownership before the processor answers, so nothing here frees the token
        // after a refusal. The pointer is null for tokens without text, such as `Plus`.
        if (!processor->process(code, take())) return false;
    }
}

// Points the scanner at a new buffer without copying it and drops what an earlier scan left
// behind. `_line` keeps its value.
template <int Version> void BasicTokenizer<Version>::start(const char *buffer, size_t size)
{
    _scanner.position = buffer;
    _scanner.end = buffer + size;
    _scanner.mode = Mode::Text;
    _scanner.collected.reset();
    _token.reset();
}

// Drops a token text that nobody took, then runs steps until one gives a code. The loop ends
// because a step that returns `More` has always consumed at least one byte, and at the end of the
// buffer each mode returns a code.
template <int Version> int BasicTokenizer<Version>::next()
{
    _token.reset();
    for (;;)
    {
        int code = More;
        switch (_scanner.mode)
        {
        case Mode::Text:
            code = text();
            break;
        case Mode::RawText:
            code = rawText();
            break;
        case Mode::Expression:
            code = expression();
            break;
        case Mode::Identifier:
            code = identifier();
            break;
        case Mode::DoubleQuoted:
            code = quoted('"');
            break;
        case Mode::SingleQuoted:
            code = quoted('\'');
            break;
        case Mode::Literal:
            code = literal();
            break;
        }
        if (code != More) return code;
    }
}

template <int Version> bool BasicTokenizer<Version>::startsWith(const char *word) const
{
    const size_t length = std::strlen(word);
    // The buffer need not end in a null byte, so the remaining size is checked before the view is
    // made.
    if (size_t(_scanner.end - _scanner.position) < length) return false;
    return same(std::string_view(_scanner.position, length), word);
}

// Needs a position before the end and a token in `collected`. At a brace it moves nothing, which
// leaves the caller to decide what the brace means.
template <int Version> bool BasicTokenizer<Version>::collectPlain()
{
    const char *&p = _scanner.position;
    if (*p == '{') return false;
    if (*p == '\n')
    {
        // Line feeds count only here: in raw text and literal blocks.
        ++_line;
        ++p;
        _scanner.collected->push_back('\n');
        return true;
    }
    // The current byte is neither a brace nor a line feed here, so the run holds at least one byte
    // and the scan advances.
    const char *stop = plain(p, _scanner.end);
    _scanner.collected->append(p, stop);
    p = stop;
    return true;
}

template <int Version> int BasicTokenizer<Version>::emit(int code)
{
    // The move leaves `collected` null, so a step that starts collecting again has to create a new
    // token first.
    _token = std::move(_scanner.collected);
    return code;
}

// Finishes a token that carries no text: skips its `length` bytes and leaves `_token` null.
template <int Version> int BasicTokenizer<Version>::word(int code, size_t length)
{
    _scanner.position += length;
    return code;
}

// Decides what starts at the position while outside of tags. Plain text only opens a token here,
// which `rawText` goes on with; at a brace the tests run from the special forms to the general
// one, an expression.
template <int Version> int BasicTokenizer<Version>::text()
{
    const char *&p = _scanner.position;
    const char *end = _scanner.end;
    if (p == end) return Tokens::EndOfInput;
    if (*p != '{')
    {
        _scanner.collected = std::make_unique<Token>();
        collectPlain();
        _scanner.mode = Mode::RawText;
        return More;
    }
    if (startsWith("{ldelim}") || startsWith("{rdelim}"))
    {
        // Delimiter words are text, so they open a raw run instead of a token of their own:
        // "{ldelim}a" gives the one raw text "{a". The second byte, l or r, tells the two 8-byte
        // words apart.
        _scanner.collected = std::make_unique<Token>(1, lower(p[1]) == 'l' ? '{' : '}');
        p += 8;
        _scanner.mode = Mode::RawText;
        return More;
    }
    const char *after = p + 1;
    if (after < end && *after == '$')
    {
        // Only the brace: the dollar sign starts the variable.
        ++p;
        _scanner.mode = Mode::Expression;
        return Tokens::Expression;
    }
    if constexpr (Version == 1)
    {
        // A brace and a space start text up to the next closing brace, line feeds included,
        // so that JavaScript and CSS pass unchanged.
        if (after < end && *after == ' ')
        {
            const void *close = std::memchr(after, '}', size_t(end - after));
            // "{ a { b } c }" becomes the raw text "{ a { b }", and " c }" goes on as ordinary
            // text, where a closing brace means nothing. With no closing brace left, the opening
            // one starts an expression below.
            if (close != nullptr)
            {
                const char *stop = static_cast<const char *>(close) + 1;
                _token = std::make_unique<Token>(p, stop);
                p = stop;
                return Tokens::Raw;
            }
        }
    }
    else
    {
        if (after < end && (*after == ' ' || *after == '\t' || *after == '\n'))
        {
            // Only the brace and the one blank are taken, so "{ $a}" gives the raw texts "{ " and
            // "$a}".
            _token = std::make_unique<Token>(p, p + 2);
            p += 2;
            return Tokens::Raw;
        }
    }
    if (after < end && letter(*after))
    {
        const char *stop = after;
        while (stop < end && letter(*stop))
            ++stop;
        const std::string_view name(after, size_t(stop - after));
        // The word fills the whole tag, so the tag is taken at once and the mode stays as it is,
        // except for a literal block.
        if (stop < end && *stop == '}')
        {
            const size_t length = size_t(stop + 1 - p);
            if (same(name, "else")) return word(Tokens::Else, length);
            if (same(name, "escape")) return word(Tokens::Escape, length);
            if (same(name, "endif")) return word(Tokens::EndIf, length);
            if (same(name, "foreachelse")) return word(Tokens::ForEachElse, length);
            if (same(name, "literal"))
            {
                p += length;
                _scanner.collected = std::make_unique<Token>();
                _scanner.mode = Mode::Literal;
                return More;
            }
            // A word in braces that is no tag ("{foo}", "{if}", "{true}").
            return word(Tokens::Unknown, length);
        }
        if (stop < end && (*stop == ' ' || *stop == '\t'))
        {
            // Only these four words open a tag with contents. After another word the position is
            // still at the brace, which then starts an expression: "{true and $x}" gives
            // `Expression`, `True`, `And`, `Variable`, `EndBraces`.
            int code = Tokens::Unknown;
            if (same(name, "if"))
                code = Tokens::If;
            else if (same(name, "elseif"))
                code = Tokens::ElseIf;
            else if (same(name, "foreach"))
                code = Tokens::ForEach;
            else if (same(name, "assign"))
                code = Tokens::Assign;
            if (code != Tokens::Unknown)
            {
                while (stop < end && (*stop == ' ' || *stop == '\t'))
                    ++stop;
                p = stop;
                _scanner.mode = Mode::Expression;
                return code;
            }
        }
        if (stop < end && *stop == '=' && same(name, "mode"))
        {
            // The value is read as a name, not as an expression: "{mode=html}" gives `Mode`,
            // `Identifier` with "html", then `EndBraces`.
            p = stop + 1;
            _scanner.mode = Mode::Identifier;
            return Tokens::Mode;
        }
    }
    else if (startsWith("{/foreach}"))
        return word(Tokens::EndForEach, 10);
    else if (startsWith("{/if}"))
        return word(Tokens::EndIf, 5);
    else if (after < end && *after == '}')
        return word(Tokens::Unknown, 2);
    // Takes the brace alone, so that expression mode sees what follows: "{(1)}" gives
    // `Expression`, `LParen`, `Integer`, `RParen`, `EndBraces`.
    ++p;
    _scanner.mode = Mode::Expression;
    return Tokens::Expression;
}

template <int Version> int BasicTokenizer<Version>::rawText()
{
    const char *&p = _scanner.position;
    if (p == _scanner.end)
    {
        // The collected text goes out first; the next call then finds text mode at the end and
        // returns `EndOfInput`.
        _scanner.mode = Mode::Text;
        return emit(Tokens::Raw);
    }
    if (collectPlain()) return More;
    if (startsWith("{ldelim}") || startsWith("{rdelim}"))
    {
        // Joins the run being collected, so "a{ldelim}b" stays one token, "a{b".
        _scanner.collected->push_back(lower(p[1]) == 'l' ? '{' : '}');
        p += 8;
        return More;
    }
    // The brace starts a tag, which the text mode scans.
    _scanner.mode = Mode::Text;
    return emit(Tokens::Raw);
}

template <int Version> int BasicTokenizer<Version>::expression()
{
    const char *&p = _scanner.position;
    const char *end = _scanner.end;
    if (p == end) return Tokens::EndOfInput;
    // A null byte stands in past the end, so an operator on the last byte falls back to its
    // one-byte form without reading beyond the buffer.
    const char next = p + 1 < end ? p[1] : '\0';
    switch (*p)
    {
    case ' ':
    case '\t':
    // a line feed inside a tag does not count as a line
    case '\n':
        ++p;
        return More;
    case '$':
    {
        // The name is stored without the dollar sign and must start with a letter. It may hold a
        // minus sign: "$a-1" is the one variable "a-1", while "$a - 1" gives `Variable`, `Minus`,
        // `Integer`.
        if (!letter(next)) return word(Tokens::Unknown, 1);
        const char *stop = p + 2;
        while (stop < end && (letter(*stop) || digit(*stop) || *stop == '_' || *stop == '-'))
            ++stop;
        _token = std::make_unique<Token>(p + 1, stop);
        p = stop;
        return Tokens::Variable;
    }
    case '"':
    case '\'':
        _scanner.collected = std::make_unique<Token>();
        _scanner.mode = *p == '"' ? Mode::DoubleQuoted : Mode::SingleQuoted;
        ++p;
        return More;
    case '(':
        return word(Tokens::LParen, 1);
    case ')':
        return word(Tokens::RParen, 1);
    case '[':
        return word(Tokens::LBrack, 1);
    case ']':
        return word(Tokens::RBrack, 1);
    case '+':
        return word(Tokens::Plus, 1);
    case '-':
        return word(Tokens::Minus, 1);
    case '*':
        return word(Tokens::Multiply, 1);
    case '/':
        return word(Tokens::Divide, 1);
    case '%':
        return word(Tokens::Mod, 1);
    case ':':
        return word(Tokens::Colon, 1);
    case '.':
        // What follows the dot is read as a name, so words of the operator table lose their
        // meaning there: "$a.in" ends in the identifier "in", not in `In`.
        _scanner.mode = Mode::Identifier;
        return word(Tokens::Dot, 1);
    case '=':
        // The two-byte forms have to be tested before the single sign. In the first version "=~"
        // gives `Is`, and the "~" after it is an unknown token.
        if (next == '>') return word(Tokens::AssignForEach, 2);
        if (next == '=') return word(Tokens::Eq, 2);
        if (Version != 1 && next == '~') return word(Tokens::Regex, 2);
        return word(Tokens::Is, 1);
    case '!':
        return next == '=' ? word(Tokens::Ne, 2) : word(Tokens::Not, 1);
    case '<':
        if (next == '>') return word(Tokens::Ne, 2);
        if (next == '=') return word(Tokens::Le, 2);
        return word(Tokens::Lt, 1);
    case '>':
        return next == '=' ? word(Tokens::Ge, 2) : word(Tokens::Gt, 1);
    case '&':
        return next == '&' ? word(Tokens::And, 2) : word(Tokens::Unknown, 1);
    case '|':
        if (next == '|') return word(Tokens::Or, 2);
        _scanner.mode = Mode::Identifier;
        return word(Tokens::Pipe, 1);
    case '}':
        _scanner.mode = Mode::Text;
        return word(Tokens::EndBraces, 1);
    default:
        break;
    }
    // Numbers carry no sign: "-5" is `Minus` and then `Integer`. The digits are kept as text, so
    // their size has no limit here.
    if (digit(*p))
    {
        const char *stop = p;
        while (stop < end && digit(*stop))
            ++stop;
        int code = Tokens::Integer;
        // A double needs digits on both sides of the point; "1e3" is the integer 1 and then no token.
        if (stop + 1 < end && *stop == '.' && digit(stop[1]))
        {
            code = Tokens::Double;
            stop += 2;
            while (stop < end && digit(*stop))
                ++stop;
            if (stop < end && (*stop == 'e' || *stop == 'E'))
            {
                // Looks ahead without committing: `stop` moves only once a digit follows. "1.5e-3"
                // is one double, but "1.5e+" gives the double "1.5" and leaves "e+" to the next
                // step.
                const char *exponent = stop + 1;
                if (exponent < end && (*exponent == '+' || *exponent == '-')) ++exponent;
                if (exponent < end && digit(*exponent))
                {
                    while (exponent < end && digit(*exponent))
                        ++exponent;
                    stop = exponent;
                }
            }
        }
        _token = std::make_unique<Token>(p, stop);
        p = stop;
        return code;
    }
    // The longest match wins, so "gte" is not cut into "gt" and a stray "e". As no word boundary
    // is asked for, "into" gives `In` and then `To`.
    size_t longest = 0;
    int code = Tokens::Unknown;
    for (const Word &candidate : operators)
    {
        const size_t length = std::strlen(candidate.text);
        if (length > longest && startsWith(candidate.text))
        {
            longest = length;
            code = candidate.code;
        }
    }
    // With no match the code is still `Unknown`, and one byte is skipped so that a caller of
    // `next` who goes on does not stay at the same place.
    return word(code, longest == 0 ? 1 : longest);
}

// Reads one name after a dot, a pipe or "mode=" and returns to expression mode. Unlike a
// variable's name it takes no minus sign: "$a.b-1" gives the identifier "b", then `Minus` and
// `Integer`.
template <int Version> int BasicTokenizer<Version>::identifier()
{
    const char *&p = _scanner.position;
    const char *end = _scanner.end;
    if (p == end) return Tokens::EndOfInput;
    if (!letter(*p))
    {
        // Anything else before the name is passed over, line feeds without counting.
        ++p;
        return More;
    }
    const char *stop = p + 1;
    while (stop < end && (letter(*stop) || digit(*stop) || *stop == '_'))
        ++stop;
    _token = std::make_unique<Token>(p, stop);
    p = stop;
    _scanner.mode = Mode::Expression;
    return Tokens::Identifier;
}

template <int Version> int BasicTokenizer<Version>::quoted(char quote)
{
    const char *&p = _scanner.position;
    const char *end = _scanner.end;
    if (p == end)
    {
        // An unfinished string is dropped; the parser then fails on the end of input.
        _scanner.collected.reset();
        return Tokens::EndOfInput;
    }
    // Whoever switches to a quoted mode has created this token, so it is there even for an empty
    // string, which comes out as a `String` with empty text.
    Token &collected = *_scanner.collected;
    if (*p == quote)
    {
        ++p;
        _scanner.mode = Mode::Expression;
        return emit(Tokens::String);
    }
    if (*p == '\\')
    {
        // Only the escaped quote is special: "\n" stays two bytes, and so do two backslashes.
        const bool escaped = p + 1 < end && p[1] == quote;
        // Only the string's own quote counts: in single quotes, a backslash before a double quote
        // stays in the text.
        collected.push_back(escaped ? quote : '\\');
        p += escaped ? 2 : 1;
        return More;
    }
    const char *stop = p;
    while (stop < end && *stop != quote && *stop != '\\')
        ++stop;
    collected.append(p, stop);
    p = stop;
    return More;
}

// Collects a block in which nothing but its closing tag has a meaning, so
// "{literal}a{$b}{/literal}" gives the raw text "a{$b}".
template <int Version> int BasicTokenizer<Version>::literal()
{
    const char *&p = _scanner.position;
    if (p == _scanner.end)
    {
        // An unclosed literal block is dropped.
        _scanner.collected.reset();
        return Tokens::EndOfInput;
    }
    if (collectPlain()) return More;
    if (startsWith("{/literal}"))
    {
        p += 10;
        _scanner.mode = Mode::Text;
        return emit(Tokens::Raw);
    }
    // `collectPlain` stops at every brace; one that does not start the closing tag is added by
    // hand, or the scan would never get past it.
    _scanner.collected->push_back('{');
    ++p;
    return More;
}

// The header declares both instantiations `extern`, and the member definitions are visible only
// here, so a further version needs its own line in both places to link.
template class BasicTokenizer<1>;
template class BasicTokenizer<2>;

} // namespace Tessarin::Internal
