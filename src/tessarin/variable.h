#pragma once
#include "tessarin/expression.h"

namespace Tessarin::Internal
{

class Modifiers;

/// An expression whose value is a run-time value object, which `pointer` asks the generator for.
class Variable : public Expression
{
public:
    Type type() const override { return Value; }
    void toInteger(Generator *generator) const override;
    void toDouble(Generator *generator) const override;
    void toBoolean(Generator *generator) const override;
    void toString(Generator *generator) const override;
    void toPointer(Generator *generator) const override;
    void output(Generator *generator) const override;
    virtual void pointer(Generator *generator) const = 0;

protected:
    explicit Variable(size_t depth) : Expression(depth) {}
};

/// A template variable by its name ("{$name}").
class LiteralVariable : public Variable
{
public:
    /// The token holds the name without the dollar sign.
    explicit LiteralVariable(Token *name) : Variable(1), _name(name) {}
    void pointer(Generator *generator) const override;
    const Token &name() const { return *_name; }

private:
    std::unique_ptr<Token> _name;
};

class ArrayAccess : public Variable
{
public:
    const Variable *parent() const { return _parent.get(); }

protected:
    ArrayAccess(Variable *parent, size_t depth) : Variable(depth), _parent(parent) {}

    std::unique_ptr<Variable> _parent;
};

/// A member by a fixed name ("$a.b").
class LiteralArrayAccess : public ArrayAccess
{
public:
    LiteralArrayAccess(Variable *parent, Token *member) : ArrayAccess(parent, parent->depth() + 1), _member(member) {}
    void pointer(Generator *generator) const override;
    const Token &member() const { return *_member; }

private:
    std::unique_ptr<Token> _member;
};

/// A member by a computed key ("$a[$b]").
class VariableArrayAccess : public ArrayAccess
{
public:
    VariableArrayAccess(Variable *parent, Expression *key);
    void pointer(Generator *generator) const override;
    const Expression *key() const { return _key.get(); }

private:
    std::unique_ptr<Expression> _key;
};

/// A literal where a variable is needed: the source of a filter over a literal ("{'x'|upper}").
class AnonymousVariable : public Variable
{
public:
    explicit AnonymousVariable(Expression *literal) : Variable(literal->depth() + 1), _literal(literal) {}
    Type type() const override { return String; }
    void pointer(Generator *generator) const override;
    const Expression *literal() const { return _literal.get(); }

private:
    std::unique_ptr<Expression> _literal;
};

/// A variable passed through modifiers ("$a|upper"); it cannot be asked for an integer.
class Filter : public Variable
{
public:
    Filter(Variable *source, Modifiers *modifiers);
    ~Filter() override;
    void toInteger(Generator *generator) const override;
    void toDouble(Generator *generator) const override;
    void toBoolean(Generator *generator) const override;
    void toString(Generator *generator) const override;
    void output(Generator *generator) const override;
    void pointer(Generator *generator) const override;
    const Variable *source() const { return _source.get(); }
    const Modifiers *modifiers() const { return _modifiers.get(); }

private:
    std::unique_ptr<Variable> _source;
    std::unique_ptr<Modifiers> _modifiers;
};

} // namespace Tessarin::Internal
