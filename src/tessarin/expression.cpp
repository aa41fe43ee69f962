/*
 * Translates expression nodes into calls on a Generator, computing nothing but the values of
 * literals. A conversion asks a node for its value in one form: a literal answers with its
 * constant or itself, an operator passes its operand nodes on to the method for its operation.
 * Classes override the forms they support, and the rest fall back to Expression, which throws
 * while code is generated. The conversions change nothing in the node, so one tree can be asked
 * repeatedly.
 */
#include "tessarin/expression.h"

#include "tessarin/compileerror.h"
#include "tessarin/doublevalue.h"
#include "tessarin/generator.h"

#include <algorithm>
#include <cstdlib>

namespace Tessarin::Internal
{

namespace
{

// The text names the conversion, as in "Default internal toPointer implementation called", which
// tells which override a node class lacks.
[[noreturn]] void unsupported(const char *conversion)
{
    throw CompileError(std::string("Default internal ") + conversion + " implementation called");
}

} // namespace

void Expression::toInteger(Generator *) const
{
    unsupported("toInteger");
}
void Expression::toDouble(Generator *) const
{
    unsupported("toDouble");
}
void Expression::toBoolean(Generator *) const
{
    unsupported("toBoolean");
}
void Expression::toString(Generator *) const
{
    unsupported("toString");
}
// Negations, comparisons and logical operators do not override this, so asking one of them for a
// value object ends here.
void Expression::toPointer(Generator *) const
{
    unsupported("toPointer");
}
void Expression::output(Generator *generator) const
{
    generator->write(this);
}

void LiteralBoolean::toInteger(Generator *generator) const
{
    generator->integerValue(_value);
}
void LiteralBoolean::toDouble(Generator *generator) const
{
    generator->doubleValue(_value ? 1.0 : 0.0);
}
void LiteralBoolean::toBoolean(Generator *generator) const
{
    generator->integerValue(_value);
}
void LiteralBoolean::toString(Generator *generator) const
{
    // True gives the empty text just as false does, in line with the logical operators.
    generator->stringValue(std::string());
}
void LiteralBoolean::toPointer(Generator *generator) const
{
    generator->pointerBoolean(this);
}

// strtoll saturates where the text is beyond 64 bits, so a literal's value is always defined.
LiteralInteger::LiteralInteger(Token *token) : _value(std::strtoll(token->c_str(), nullptr, 10)), _token(token) {}

void LiteralInteger::toInteger(Generator *generator) const
{
    generator->integerValue(_value);
}
void LiteralInteger::toDouble(Generator *generator) const
{
    // A double has 53 bits of precision, so larger integers may be rounded: 9007199254740993
    // becomes 9007199254740992.
    generator->doubleValue(double(_value));
}
void LiteralInteger::toBoolean(Generator *generator) const
{
    generator->integerValue(_value != 0);
}
void LiteralInteger::toString(Generator *generator) const
{
    // The token's text is used and not the parsed number, so a token "007" stays "007" while
    // toInteger gives 7.
    generator->stringValue(*_token);
}
void LiteralInteger::toPointer(Generator *generator) const
{
    generator->pointerInteger(this);
}

LiteralDouble::LiteralDouble(Token *token) : _value(std::strtod(token->c_str(), nullptr)), _token(token) {}

// A literal such as 1.0e400 reads as infinity, whose truncation C++ leaves undefined:
// it converts like a double value of the run time does.
void LiteralDouble::toInteger(Generator *generator) const
{
    // 2.9 becomes 2, and infinity the largest 64-bit integer.
    generator->integerValue(DoubleValue(_value).toNumeric());
}
void LiteralDouble::toDouble(Generator *generator) const
{
    generator->doubleValue(_value);
}
void LiteralDouble::toBoolean(Generator *generator) const
{
    generator->integerValue(_value != 0.0);
}
void LiteralDouble::toString(Generator *generator) const
{
    generator->stringValue(*_token);
}
void LiteralDouble::toPointer(Generator *generator) const
{
    generator->pointerDouble(this);
}

void LiteralString::toInteger(Generator *generator) const
{
    generator->integerValue(std::strtoll(_token->c_str(), nullptr, 10));
}
void LiteralString::toDouble(Generator *generator) const
{
    generator->doubleValue(std::strtod(_token->c_str(), nullptr));
}
void LiteralString::toBoolean(Generator *generator) const
{
    // Only the length counts, so "0" is true although its integer value is 0.
    generator->integerValue(!_token->empty());
}
void LiteralString::toString(Generator *generator) const
{
    generator->stringValue(*_token);
}
void LiteralString::toPointer(Generator *generator) const
{
    generator->pointerString(this);
}

void BooleanInverter::toBoolean(Generator *generator) const
{
    generator->negateBoolean(_operand.get());
}

// The operands' depths are read through the raw pointers before the members take them over, so
// neither may be null. Depths 1 and 3 give max(1, 3) + 1 = 4.
BinaryOperator::BinaryOperator(Expression *left, Expression *right)
    : Operator(std::max(left->depth(), right->depth()) + 1), _left(left), _right(right)
{
}

Expression::Type BinaryArithmetricOperator::type() const
{
    const Type left = _left->type(), right = _right->type();
    if (left == Integer && right == Integer) return Integer;
    // A double wins over an operand of unknown type, so Double with Value is Double. What is left
    // is a Value: Integer with String, but also Boolean with Boolean, since Boolean is not counted
    // as a number.
    if (left == Double || right == Double) return Double;
    return Value;
}

// Pastes the operation's name onto the form: Plus gives integerPlus, doublePlus and pointerPlus,
// so a new operator needs those three methods in the generator. toBoolean and toString are not
// defined here, and these operators throw when asked for them.
#define TESSARIN_ARITHMETIC(Class, name)                                                                               \
    void Class::toInteger(Generator *generator) const                                                                  \
    {                                                                                                                  \
        generator->integer##name(_left.get(), _right.get());                                                           \
    }                                                                                                                  \
    void Class::toDouble(Generator *generator) const                                                                   \
    {                                                                                                                  \
        generator->double##name(_left.get(), _right.get());                                                            \
    }                                                                                                                  \
    void Class::toPointer(Generator *generator) const                                                                  \
    {                                                                                                                  \
        generator->pointer##name(_left.get(), _right.get());                                                           \
    }

TESSARIN_ARITHMETIC(BinaryPlusOperator, Plus)
TESSARIN_ARITHMETIC(BinaryMinusOperator, Minus)
TESSARIN_ARITHMETIC(BinaryMultiplyOperator, Multiply)
TESSARIN_ARITHMETIC(BinaryDivideOperator, Divide)
#undef TESSARIN_ARITHMETIC

void BinaryModuloOperator::toInteger(Generator *generator) const
{
    generator->integerModulo(_left.get(), _right.get());
}
void BinaryModuloOperator::toDouble(Generator *generator) const
{
    // Emits the same call as toInteger, in agreement with type(), which is Integer whatever the
    // operands are.
    generator->integerModulo(_left.get(), _right.get());
}
void BinaryModuloOperator::toPointer(Generator *generator) const
{
    generator->pointerModulo(_left.get(), _right.get());
}

// A comparison or a logical operator gives the same code asked as an integer or as a boolean.
#define TESSARIN_TRUTH(Class, operation)                                                                               \
    void Class::toInteger(Generator *generator) const                                                                  \
    {                                                                                                                  \
        generator->operation(_left.get(), _right.get());                                                               \
    }                                                                                                                  \
    void Class::toBoolean(Generator *generator) const                                                                  \
    {                                                                                                                  \
        generator->operation(_left.get(), _right.get());                                                               \
    }

// The operands go over left first, and that order must stay: the ordered comparisons and regex
// give another result when they are swapped.
TESSARIN_TRUTH(BinaryEqualsOperator, equals)
TESSARIN_TRUTH(BinaryNotEqualsOperator, notEquals)
TESSARIN_TRUTH(BinaryGreaterOperator, greater)
TESSARIN_TRUTH(BinaryGreaterEqualsOperator, greaterEquals)
TESSARIN_TRUTH(BinaryLesserOperator, lesser)
TESSARIN_TRUTH(BinaryLesserEqualsOperator, lesserEquals)
TESSARIN_TRUTH(BinaryRegexOperator, regex)
TESSARIN_TRUTH(BinaryAndOperator, booleanAnd)
TESSARIN_TRUTH(BinaryOrOperator, booleanOr)
#undef TESSARIN_TRUTH

void BinaryBooleanOperator::toString(Generator *generator) const
{
    // Neither operand is handed to the generator, so no code is asked of them here. Comparisons
    // lack this override and throw instead.
    generator->stringValue(std::string());
}

} // namespace Tessarin::Internal
