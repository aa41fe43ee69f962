#pragma once
#include "tessarin/token.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Tessarin::Internal
{

class Generator;

/**
 * A node of an expression tree. It evaluates nothing: each conversion asks the
 * generator for this expression's value in one form, and `output` for writing
 * it to the rendering's output. A conversion a node does not support throws a
 * `CompileError` (line -1) while code is generated. Nodes own their children
 * and tokens.
 */
class Expression
{
public:
    /// What the value is known to be when the template is compiled; `Value` is a run-time value object.
    enum Type
    {
        Integer = 0,
        String = 1,
        Boolean = 2,
        Double = 3,
        Value = 4,
    };

    virtual ~Expression() = default;
    virtual Type type() const = 0;
    virtual void toInteger(Generator *generator) const;
    virtual void toDouble(Generator *generator) const;
    virtual void toBoolean(Generator *generator) const;
    virtual void toString(Generator *generator) const;
    virtual void toPointer(Generator *generator) const;
    virtual void output(Generator *generator) const;

    /// Nodes on the longest path down from this one, itself included; the parser bounds it.
    size_t depth() const { return _depth; }

protected:
    explicit Expression(size_t depth = 1) : _depth(depth) {}

private:
    size_t _depth;
};

class Literal : public Expression
{
};

class LiteralBoolean : public Literal
{
public:
    explicit LiteralBoolean(bool value) : _value(value) {}
    Type type() const override { return Boolean; }
    void toInteger(Generator *generator) const override;
    void toDouble(Generator *generator) const override;
    void toBoolean(Generator *generator) const override;
    void toString(Generator *generator) const override;
    void toPointer(Generator *generator) const override;
    bool value() const { return _value; }

private:
    bool _value;
};

class LiteralInteger : public Literal
{
public:
    /// The value is the token's text in base 10 (saturating); a negative literal's text has its minus sign.
    explicit LiteralInteger(Token *token);
    Type type() const override { return Integer; }
    void toInteger(Generator *generator) const override;
    void toDouble(Generator *generator) const override;
    void toBoolean(Generator *generator) const override;
    void toString(Generator *generator) const override;
    void toPointer(Generator *generator) const override;
    int64_t value() const { return _value; }
    const Token &token() const { return *_token; }

private:
    int64_t _value;
    std::unique_ptr<Token> _token;
};

class LiteralDouble : public Literal
{
public:
    explicit LiteralDouble(Token *token);
    Type type() const override { return Double; }
    void toInteger(Generator *generator) const override;
    void toDouble(Generator *generator) const override;
    void toBoolean(Generator *generator) const override;
    void toString(Generator *generator) const override;
    void toPointer(Generator *generator) const override;
    double value() const { return _value; }
    const Token &token() const { return *_token; }

private:
    double _value;
    std::unique_ptr<Token> _token;
};

class LiteralString : public Literal
{
public:
    explicit LiteralString(Token *token) : _token(token) {}
    Type type() const override { return String; }
    /// The leading number of the text, as the C library reads it; 0 when there is none.
    void toInteger(Generator *generator) const override;
    void toDouble(Generator *generator) const override;
    void toBoolean(Generator *generator) const override;
    void toString(Generator *generator) const override;
    void toPointer(Generator *generator) const override;
    const Token &token() const { return *_token; }

private:
    std::unique_ptr<Token> _token;
};

class BooleanInverter : public Expression
{
public:
    explicit BooleanInverter(Expression *operand) : Expression(operand->depth() + 1), _operand(operand) {}
    Type type() const override { return Boolean; }
    void toBoolean(Generator *generator) const override;
    const Expression *operand() const { return _operand.get(); }

private:
    std::unique_ptr<Expression> _operand;
};

class Operator : public Expression
{
protected:
    explicit Operator(size_t depth) : Expression(depth) {}
};

class BinaryOperator : public Operator
{
public:
    /// Takes both operands over.
    BinaryOperator(Expression *left, Expression *right);
    const Expression *left() const { return _left.get(); }
    const Expression *right() const { return _right.get(); }

protected:
    std::unique_ptr<Expression> _left;
    std::unique_ptr<Expression> _right;
};

/// Integer when both operands are, else double when one is, else a run-time value.
class BinaryArithmetricOperator : public BinaryOperator
{
public:
    using BinaryOperator::BinaryOperator;
    Type type() const override;
};

class BinaryPlusOperator : public BinaryArithmetricOperator
{
public:
    using BinaryArithmetricOperator::BinaryArithmetricOperator;
    void toInteger(Generator *generator) const override;
    void toDouble(Generator *generator) const override;
    void toPointer(Generator *generator) const override;
};

class BinaryMinusOperator : public BinaryArithmetricOperator
{
public:
    using BinaryArithmetricOperator::BinaryArithmetricOperator;
    void toInteger(Generator *generator) const override;
    void toDouble(Generator *generator) const override;
    void toPointer(Generator *generator) const override;
};

class BinaryMultiplyOperator : public BinaryArithmetricOperator
{
public:
    using BinaryArithmetricOperator::BinaryArithmetricOperator;
    void toInteger(Generator *generator) const override;
    void toDouble(Generator *generator) const override;
    void toPointer(Generator *generator) const override;
};

class BinaryDivideOperator : public BinaryArithmetricOperator
{
public:
    using BinaryArithmetricOperator::BinaryArithmetricOperator;
    void toInteger(Generator *generator) const override;
    void toDouble(Generator *generator) const override;
    void toPointer(Generator *generator) const override;
};

/// Always an integer, also where a double is asked for.
class BinaryModuloOperator : public BinaryArithmetricOperator
{
public:
    using BinaryArithmetricOperator::BinaryArithmetricOperator;
    Type type() const override { return Integer; }
    void toInteger(Generator *generator) const override;
    void toDouble(Generator *generator) const override;
    void toPointer(Generator *generator) const override;
};

class BinaryCompareOperator : public BinaryOperator
{
public:
    using BinaryOperator::BinaryOperator;
    Type type() const override { return Boolean; }
};

class BinaryEqualsOperator : public BinaryCompareOperator
{
public:
    using BinaryCompareOperator::BinaryCompareOperator;
    void toInteger(Generator *generator) const override;
    void toBoolean(Generator *generator) const override;
};

class BinaryNotEqualsOperator : public BinaryCompareOperator
{
public:
    using BinaryCompareOperator::BinaryCompareOperator;
    void toInteger(Generator *generator) const override;
    void toBoolean(Generator *generator) const override;
};

class BinaryLesserOperator : public BinaryCompareOperator
{
public:
    using BinaryCompareOperator::BinaryCompareOperator;
    void toInteger(Generator *generator) const override;
    void toBoolean(Generator *generator) const override;
};

class BinaryLesserEqualsOperator : public BinaryCompareOperator
{
public:
    using BinaryCompareOperator::BinaryCompareOperator;
    void toInteger(Generator *generator) const override;
    void toBoolean(Generator *generator) const override;
};

class BinaryGreaterOperator : public BinaryCompareOperator
{
public:
    using BinaryCompareOperator::BinaryCompareOperator;
    void toInteger(Generator *generator) const override;
    void toBoolean(Generator *generator) const override;
};

class BinaryGreaterEqualsOperator : public BinaryCompareOperator
{
public:
    using BinaryCompareOperator::BinaryCompareOperator;
    void toInteger(Generator *generator) const override;
    void toBoolean(Generator *generator) const override;
};

/// The left operand is the subject, the right one the pattern.
class BinaryRegexOperator : public BinaryCompareOperator
{
public:
    using BinaryCompareOperator::BinaryCompareOperator;
    void toInteger(Generator *generator) const override;
    void toBoolean(Generator *generator) const override;
};

/// Converts to the empty text whatever its value.
class BinaryBooleanOperator : public BinaryOperator
{
public:
    using BinaryOperator::BinaryOperator;
    Type type() const override { return Boolean; }
    void toString(Generator *generator) const override;
};

class BinaryAndOperator : public BinaryBooleanOperator
{
public:
    using BinaryBooleanOperator::BinaryBooleanOperator;
    void toInteger(Generator *generator) const override;
    void toBoolean(Generator *generator) const override;
};

class BinaryOrOperator : public BinaryBooleanOperator
{
public:
    using BinaryBooleanOperator::BinaryBooleanOperator;
    void toInteger(Generator *generator) const override;
    void toBoolean(Generator *generator) const override;
};

} // namespace Tessarin::Internal
