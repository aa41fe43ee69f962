#pragma once
#include "tessarin/token.h"

#include <memory>
#include <string>

namespace Tessarin::Internal
{

class Expression;
class Statements;

/**
 * The parser's side of a compilation: it receives the scanner's tokens one by
 * one and builds the syntax tree, or records why it could not. It owns every
 * token it receives and every node it builds; after an error, what is still on
 * the parser's stack dies with it. One processor serves one compilation.
 */
class TokenProcessor
{
public:
    /// The deepest expression tree and the most entries the parser's stack holds.
    static constexpr size_t maxDepth = 1000;

    TokenProcessor();
    TokenProcessor(const TokenProcessor &) = delete;
    TokenProcessor &operator=(const TokenProcessor &) = delete;
    virtual ~TokenProcessor();

    /// Takes `token` over (null for tokens without text); false once an error is recorded.
    bool process(int code, Token *token);
    /// Gives the parser up once the whole text has been processed; the tree stays.
    void finish();

    /// Null until the whole template has been parsed, and for an empty template.
    const Statements *statements() const { return _statements.get(); }
    /// Whether the template reads any variable.
    bool personalized() const { return _personalized; }
    /// The output escaping the template asks for: "raw", "html" after the escape tag, or the mode tag's name.
    const std::string &mode() const { return *_mode; }
    /// Empty while no error happened.
    const std::string &error() const { return _error; }

    // For the scanner and the grammar's actions.
    void error(const std::string &message) { _error = message; }
    void root(Statements *statements);
    void mode(Token *mode) { _mode.reset(mode); }
    void personalize() { _personalized = true; }
    /// Records "Stack overflow" when `expression` nests too deep for code generation; returns it.
    Expression *bounded(Expression *expression);
    void syntaxError();
    void parseFailure();
    void stackOverflow();

private:
    void *_parser;
    bool _personalized = false;
    std::unique_ptr<Statements> _statements;
    std::string _error;
    std::unique_ptr<Token> _mode;
    /// Set by the parser when its stack is full; the token it could not shift is then still ours.
    bool _overflowed = false;
};

} // namespace Tessarin::Internal
