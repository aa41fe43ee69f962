/*
 * Hands each kind of statement to the matching call of a Generator, so one tree can serve several
 * back ends. The nodes own the pointers given to their constructors and only lend them out while
 * generating, which leaves the tree unchanged.
 */
#include "tessarin/statement.h"

#include "tessarin/expression.h"
#include "tessarin/generator.h"
#include "tessarin/variable.h"

namespace Tessarin::Internal
{

void Statements::generate(Generator *generator) const
{
    for (const auto &statement : _statements)
        statement->generate(generator);
}

void Statements::append(Statement *statement)
{
    // Grow first, so that the pointer is adopted only where nothing can fail any more.
    if (_statements.size() == _statements.capacity()) _statements.reserve(_statements.size() * 2 + 4);
    // Room is certain here. Capacity grows from 0 to at least 4, then 12, then 28.
    _statements.emplace_back(statement);
}

void RawStatement::generate(Generator *generator) const
{
    generator->raw(*_text);
}

ExpressionStatement::ExpressionStatement(Expression *expression) : _expression(expression) {}
// Defined here because the header only declares Expression, and unique_ptr needs the complete type
// to delete it.
ExpressionStatement::~ExpressionStatement() = default;
void ExpressionStatement::generate(Generator *generator) const
{
    _expression->output(generator);
}

IfStatement::IfStatement(Expression *condition, Statements *then, Statements *otherwise)
    : _condition(condition), _then(then), _otherwise(otherwise)
{
}
IfStatement::~IfStatement() = default;
void IfStatement::generate(Generator *generator) const
{
    // The else part is passed as a null pointer when there is none, so a generator must check for
    // it.
    generator->condition(_condition.get(), _then.get(), _otherwise.get());
}

ForEachStatement::ForEachStatement(Variable *source, Token *key, Token *value, Statements *body, Statements *otherwise)
    : _source(source), _key(key), _value(value), _body(body), _otherwise(otherwise)
{
}
ForEachStatement::~ForEachStatement() = default;

const std::string &ForEachStatement::key() const
{
    // Static, because the caller gets a reference that must outlive this call.
    static const std::string none;
    return _key ? *_key : none;
}

void ForEachStatement::generate(Generator *generator) const
{
    // The value name is dereferenced unchecked, unlike the key, so it must never be null.
    generator->foreach (_source.get(), key(), *_value, _body.get(), _otherwise.get());
}

AssignStatement::AssignStatement(Token *name, Expression *expression) : _name(name), _expression(expression) {}
AssignStatement::~AssignStatement() = default;
void AssignStatement::generate(Generator *generator) const
{
    generator->assign(*_name, _expression.get());
}

} // namespace Tessarin::Internal
