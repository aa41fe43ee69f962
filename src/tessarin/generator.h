#pragma once
#include <cstdint>
#include <string>

namespace Tessarin::Internal
{

class Expression;
class Filter;
class Modifiers;
class Parameters;
class Statements;
class Variable;

/**
 * The code generator that a syntax tree drives. The tree evaluates nothing: each
 * node asks the generator for the code of itself in the form its user needs
 * (integer, double, boolean, text, or a pointer to a run-time value) and the
 * generator asks the node's children in turn. The native-code back end and the C
 * back end implement it; what each operation emits is theirs to decide. The order
 * of the operations is their slot order and is kept.
 *
 * Text arguments refer into the tree and live as long as it does. `otherwise`
 * and `body`'s else part are null when the template has none; `key` is empty
 * when a loop names no key.
 */
class Generator
{
public:
    virtual ~Generator() = default;

    virtual void raw(const std::string &text) = 0;
    virtual void output(const Variable *variable) = 0;
    virtual void output(const Filter *filter) = 0;
    virtual void write(const Expression *expression) = 0;
    virtual void condition(const Expression *expression, const Statements *then, const Statements *otherwise) = 0;
    virtual void varPointer(const Variable *parent, const std::string &name) = 0;
    virtual void varPointer(const Variable *parent, const Expression *key) = 0;
    virtual void varPointer(const std::string &name) = 0;
    virtual void stringValue(const std::string &text) = 0;
    virtual void integerValue(int64_t value) = 0;
    virtual void doubleValue(double value) = 0;
    virtual void stringVariable(const Variable *variable) = 0;
    virtual void integerVariable(const Variable *variable) = 0;
    virtual void booleanVariable(const Variable *variable) = 0;
    virtual void doubleVariable(const Variable *variable) = 0;
    /// No node asks for it.
    virtual void variable(const Variable *variable) = 0;
    virtual void pointerString(const Expression *expression) = 0;
    virtual void pointerInteger(const Expression *expression) = 0;
    virtual void pointerDouble(const Expression *expression) = 0;
    virtual void pointerBoolean(const Expression *expression) = 0;
    virtual void negateBoolean(const Expression *expression) = 0;
    virtual void integerPlus(const Expression *a, const Expression *b) = 0;
    virtual void doublePlus(const Expression *a, const Expression *b) = 0;
    virtual void pointerPlus(const Expression *a, const Expression *b) = 0;
    virtual void integerMinus(const Expression *a, const Expression *b) = 0;
    virtual void doubleMinus(const Expression *a, const Expression *b) = 0;
    virtual void pointerMinus(const Expression *a, const Expression *b) = 0;
    virtual void integerMultiply(const Expression *a, const Expression *b) = 0;
    virtual void doubleMultiply(const Expression *a, const Expression *b) = 0;
    virtual void pointerMultiply(const Expression *a, const Expression *b) = 0;
    virtual void integerDivide(const Expression *a, const Expression *b) = 0;
    virtual void doubleDivide(const Expression *a, const Expression *b) = 0;
    virtual void pointerDivide(const Expression *a, const Expression *b) = 0;
    virtual void integerModulo(const Expression *a, const Expression *b) = 0;
    virtual void pointerModulo(const Expression *a, const Expression *b) = 0;
    virtual void equals(const Expression *a, const Expression *b) = 0;
    virtual void notEquals(const Expression *a, const Expression *b) = 0;
    virtual void greater(const Expression *a, const Expression *b) = 0;
    virtual void greaterEquals(const Expression *a, const Expression *b) = 0;
    virtual void lesser(const Expression *a, const Expression *b) = 0;
    virtual void lesserEquals(const Expression *a, const Expression *b) = 0;
    virtual void regex(const Expression *subject, const Expression *pattern) = 0;
    virtual void booleanAnd(const Expression *a, const Expression *b) = 0;
    virtual void booleanOr(const Expression *a, const Expression *b) = 0;
    virtual void modifiers(const Modifiers *list, const Variable *source) = 0;
    virtual void modifiersString(const Modifiers *list, const Variable *source) = 0;
    virtual void modifiersBoolean(const Modifiers *list, const Variable *source) = 0;
    virtual void modifiersDouble(const Modifiers *list, const Variable *source) = 0;
    virtual void parameters(const Parameters *parameters) = 0;
    virtual void foreach (const Variable *source, const std::string &key, const std::string &value,
                          const Statements *body, const Statements *otherwise) = 0;
    virtual void assign(const std::string &name, const Expression *expression) = 0;
};

} // namespace Tessarin::Internal
