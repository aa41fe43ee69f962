#include "tessarin/tokenprocessor.h"

#include "tessarin/expression.h"
#include "tessarin/parser.h"
#include "tessarin/statement.h"

#include <cstdlib>
#include <new>

namespace Tessarin::Internal
{

TokenProcessor::TokenProcessor() : _mode(std::make_unique<Token>("raw"))
{
    // The parser's stack is a fixed array inside it: after this it never allocates.
    _parser = TessarinParseAlloc(std::malloc);
    if (_parser == nullptr) throw std::bad_alloc();
}

TokenProcessor::~TokenProcessor()
{
    // Pops and deletes whatever an error left on the stack, before the tree goes.
    TessarinParseFree(_parser, std::free);
}

bool TokenProcessor::process(int code, Token *token)
{
    const bool overflowed = _overflowed;
    try
    {
        TessarinParse(_parser, code, token, this);
    }
    catch (...)
    {
        // Only a reduction can throw (no memory), and the token is shifted after them.
        delete token;
        throw;
    }
    // A full stack refuses the token without deleting it; a reduction never fills the stack.
    if (_overflowed && !overflowed) delete token;
    return _error.empty();
}

void TokenProcessor::root(Statements *statements)
{
    _statements.reset(statements);
}

Expression *TokenProcessor::bounded(Expression *expression)
{
    // Left-associative chains ($a|x|x|..., 1+1+..., $a.b.c...) keep the parser's stack
    // short but grow the tree without limit; the back ends and the destructors recurse
    // through it, so a tree the stack bound would not have allowed is refused the same way.
    if (expression->depth() > maxDepth && _error.empty()) _error = "Stack overflow";
    return expression;
}

void TokenProcessor::syntaxError()
{
    if (_error.empty()) _error = "Syntax error";
}

void TokenProcessor::parseFailure()
{
    if (_error.empty() || _error == "Syntax error") _error = "Parse failure";
}

void TokenProcessor::stackOverflow()
{
    _overflowed = true;
    _error = "Stack overflow";
}

} // namespace Tessarin::Internal
