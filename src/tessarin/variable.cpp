/*
 * Turns variable nodes of the syntax tree into calls on the generator, one per wanted result type.
 * The shared conversions hand the node itself over, and `pointer` is where each kind of node says
 * how its value object is obtained. Filters replace these conversions with calls that pass their
 * modifiers and source together.
 */
#include "tessarin/variable.h"

#include "tessarin/generator.h"
#include "tessarin/modifierexpression.h"

#include <algorithm>
#include <stdexcept>

namespace Tessarin::Internal
{

void Variable::toInteger(Generator *generator) const
{
    generator->integerVariable(this);
}
void Variable::toDouble(Generator *generator) const
{
    generator->doubleVariable(this);
}
void Variable::toBoolean(Generator *generator) const
{
    generator->booleanVariable(this);
}
void Variable::toString(Generator *generator) const
{
    generator->stringVariable(this);
}
void Variable::toPointer(Generator *generator) const
{
    pointer(generator);
}
void Variable::output(Generator *generator) const
{
    generator->output(this);
}

void LiteralVariable::pointer(Generator *generator) const
{
    generator->varPointer(*_name);
}

void LiteralArrayAccess::pointer(Generator *generator) const
{
    generator->varPointer(_parent.get(), *_member);
}

// One level above the deeper operand: a parent of depth 3 and a key of depth 5 give 6. Reading the
// raw pointers here is fine because both nodes outlive the constructor.
VariableArrayAccess::VariableArrayAccess(Variable *parent, Expression *key)
    : ArrayAccess(parent, std::max(parent->depth(), key->depth()) + 1), _key(key)
{
}

void VariableArrayAccess::pointer(Generator *generator) const
{
    generator->varPointer(_parent.get(), _key.get());
}

void AnonymousVariable::pointer(Generator *generator) const
{
    generator->pointerString(_literal.get());
}

// Only the source counts towards the depth; the modifiers add nothing beyond the one level of the
// filter.
Filter::Filter(Variable *source, Modifiers *modifiers)
    : Variable(source->depth() + 1), _source(source), _modifiers(modifiers)
{
}

// Defined here because deleting the modifiers needs their complete type, which the header only
// declares.
Filter::~Filter() = default;

void Filter::toInteger(Generator *) const
{
    // The native code has no integer form of a modifier's result; a comparison with an
    // integer literal asks for it ("{$a|count == 1}"), and that template cannot compile.
    throw std::runtime_error("Non-default integer implementation called");
}

void Filter::toDouble(Generator *generator) const
{
    generator->modifiersDouble(_modifiers.get(), _source.get());
}
void Filter::toBoolean(Generator *generator) const
{
    generator->modifiersBoolean(_modifiers.get(), _source.get());
}
void Filter::toString(Generator *generator) const
{
    generator->modifiersString(_modifiers.get(), _source.get());
}
void Filter::output(Generator *generator) const
{
    generator->output(this);
}
void Filter::pointer(Generator *generator) const
{
    generator->modifiers(_modifiers.get(), _source.get());
}

} // namespace Tessarin::Internal
