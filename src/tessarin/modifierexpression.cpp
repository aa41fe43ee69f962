#include "tessarin/modifierexpression.h"

#include "tessarin/expression.h"

namespace Tessarin::Internal
{

ModifierExpression::ModifierExpression(Token *name, Parameters *parameters) : _name(name), _parameters(parameters) {}

ModifierExpression::~ModifierExpression() = default;

Parameters::~Parameters() = default;

namespace
{

/// Grows before it adopts, so a failed append leaves the item with the caller.
template <typename Item> void adopt(std::vector<std::unique_ptr<Item>> &items, Item *item)
{
    if (items.size() == items.capacity()) items.reserve(items.size() * 2 + 2);
    items.emplace_back(item);
}

} // namespace

void Modifiers::append(ModifierExpression *modifier)
{
    adopt(_modifiers, modifier);
}

void Parameters::append(Expression *literal)
{
    adopt(_parameters, literal);
}

} // namespace Tessarin::Internal
