#include "tessarin/modifierexpression.h"

#include "tessarin/expression.h"

namespace Tessarin::Internal
{

ModifierExpression::ModifierExpression(Token *name, Parameters *parameters) : _name(name), _parameters(parameters) {}

ModifierExpression::~ModifierExpression() = default;

Parameters::~Parameters() = default;

void Parameters::append(Expression *literal) { _parameters.emplace_back(literal); }

} // namespace Tessarin::Internal
