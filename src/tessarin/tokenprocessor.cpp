#include "tessarin/tokenprocessor.h"

#include "tessarin/expression.h"
#include "tessarin/parser.h"
#include "tessarin/statement.h"

#include <cstdlib>
#include <new>
#include <utility>

namespace Tessarin::Internal
{

namespace
{

/**
 * The parser of the last compilation on this thread. Its stack is a fixed array of
 * some 16 KiB; templates are compiled per message, and allocating that block each
 * time costs more than parsing a short template.
 */
struct Spare
{
    void *parser = nullptr;
    ~Spare()
    {
        if (parser != nullptr) TessarinParseFree(parser, std::free);
    }
};

thread_local Spare spare;

} // namespace

TokenProcessor::TokenProcessor() : _mode(std::make_unique<Token>("raw"))
{
    // The parser's stack is a fixed array inside it: after this it never allocates.
    if (spare.parser != nullptr)
    {
        _parser = std::exchange(spare.parser, nullptr);
        TessarinParseInit(_parser);
        return;
    }
    _parser = TessarinParseAlloc(std::malloc);
    if (_parser == nullptr) throw std::bad_alloc();
}

TokenProcessor::~TokenProcessor()
{
    finish();
}

void TokenProcessor::finish()
{
    if (_parser == nullptr) return;
    // Pops and deletes whatever an error left on the stack, before the tree goes.
    TessarinParseFinalize(_parser);
    if (spare.parser == nullptr)
        spare.parser = _parser;
    else
        std::free(_parser);
    _parser = nullptr;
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
