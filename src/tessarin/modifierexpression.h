#pragma once
#include "tessarin/token.h"

#include <memory>
#include <vector>

namespace Tessarin::Internal
{

class Expression;
class Parameters;

/// One modifier call of a filter: the name and its literal parameters.
class ModifierExpression
{
public:
    /// Takes both over; `parameters` is null when the call has none.
    ModifierExpression(Token *name, Parameters *parameters);
    virtual ~ModifierExpression();
    const Token &name() const { return *_name; }
    /// Null when the call has none.
    const Parameters *parameters() const { return _parameters.get(); }

private:
    std::unique_ptr<Token> _name;
    std::unique_ptr<Parameters> _parameters;
};

/**
 * The modifier calls of one filter, in order. The grammar closes a filter at
 * every vertical bar, so a list the parser builds holds one call; a chain is a
 * filter over a filter.
 */
class Modifiers
{
public:
    virtual ~Modifiers() = default;
    /// Takes `modifier` over; when it throws (no memory) it has not.
    void append(ModifierExpression *modifier);
    size_t size() const { return _modifiers.size(); }
    const ModifierExpression *operator[](size_t index) const { return _modifiers[index].get(); }
    auto begin() const { return _modifiers.begin(); }
    auto end() const { return _modifiers.end(); }

private:
    std::vector<std::unique_ptr<ModifierExpression>> _modifiers;
};

/// The parameters of one modifier call: literals only, in order.
class Parameters
{
public:
    virtual ~Parameters();
    /// Takes `literal` over; when it throws (no memory) it has not.
    void append(Expression *literal);
    size_t size() const { return _parameters.size(); }
    const Expression *operator[](size_t index) const { return _parameters[index].get(); }
    auto begin() const { return _parameters.begin(); }
    auto end() const { return _parameters.end(); }

private:
    std::vector<std::unique_ptr<Expression>> _parameters;
};

} // namespace Tessarin::Internal
