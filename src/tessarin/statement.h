#pragma once
#include "tessarin/token.h"

#include <memory>
#include <vector>

namespace Tessarin::Internal
{

class Expression;
class Generator;
class Variable;

class Statement
{
public:
    virtual ~Statement() = default;
    virtual void generate(Generator *generator) const = 0;
};

/// A list of statements; the parser never builds an empty one.
class Statements : public Statement
{
public:
    void generate(Generator *generator) const override;
    /// Takes `statement` over; when it throws (no memory) it has not.
    void append(Statement *statement);
    void reserve(size_t count) { _statements.reserve(count); }
    size_t size() const { return _statements.size(); }
    const Statement *operator[](size_t index) const { return _statements[index].get(); }
    auto begin() const { return _statements.begin(); }
    auto end() const { return _statements.end(); }

private:
    std::vector<std::unique_ptr<Statement>> _statements;
};

/// Template text copied to the output as it is.
class RawStatement : public Statement
{
public:
    explicit RawStatement(Token *text) : _text(text) {}
    void generate(Generator *generator) const override;
    const Token &text() const { return *_text; }

private:
    std::unique_ptr<Token> _text;
};

/// The output of an expression ("{$a}").
class ExpressionStatement : public Statement
{
public:
    explicit ExpressionStatement(Expression *expression);
    ~ExpressionStatement() override;
    void generate(Generator *generator) const override;
    const Expression *expression() const { return _expression.get(); }

private:
    std::unique_ptr<Expression> _expression;
};

class IfStatement : public Statement
{
public:
    /// `otherwise` is null when there is no else part; an elseif is an `IfStatement` inside it.
    IfStatement(Expression *condition, Statements *then, Statements *otherwise);
    ~IfStatement() override;
    void generate(Generator *generator) const override;
    const Expression *condition() const { return _condition.get(); }
    const Statements *then() const { return _then.get(); }
    const Statements *otherwise() const { return _otherwise.get(); }

private:
    std::unique_ptr<Expression> _condition;
    std::unique_ptr<Statements> _then;
    std::unique_ptr<Statements> _otherwise;
};

class ForEachStatement : public Statement
{
public:
    /// `key` and `otherwise` are null when the loop has none.
    ForEachStatement(Variable *source, Token *key, Token *value, Statements *body, Statements *otherwise);
    ~ForEachStatement() override;
    void generate(Generator *generator) const override;
    const Variable *source() const { return _source.get(); }
    /// Empty when the loop names no key.
    const std::string &key() const;
    const Token &value() const { return *_value; }
    const Statements *body() const { return _body.get(); }
    const Statements *otherwise() const { return _otherwise.get(); }

private:
    std::unique_ptr<Variable> _source;
    std::unique_ptr<Token> _key;
    std::unique_ptr<Token> _value;
    std::unique_ptr<Statements> _body;
    std::unique_ptr<Statements> _otherwise;
};

class AssignStatement : public Statement
{
public:
    AssignStatement(Token *name, Expression *expression);
    ~AssignStatement() override;
    void generate(Generator *generator) const override;
    const Token &name() const { return *_name; }
    const Expression *expression() const { return _expression.get(); }

private:
    std::unique_ptr<Token> _name;
    std::unique_ptr<Expression> _expression;
};

} // namespace Tessarin::Internal
