#pragma once
#include "tessarin/generator.h"

#include <cstddef>
#include <string>

namespace Tessarin
{
class Source;
}

namespace Tessarin::Internal
{

class Expression;
class SyntaxTree;

/**
 * The C back end: writes a template as C text that renders it through the
 * callback table of callbacks.h, the source of a precompiled template library
 * (show_template, personalized and mode). The text means what the interpreted
 * back end does: comparisons and logical operators are parenthesised, both
 * sides of and/or are evaluated, integer arithmetic wraps, and a failure (a
 * zero divisor, an invalid pattern) is recorded with mark_failed and leaves
 * show_template through a longjmp to its own frame, never through an
 * exception, so the library needs no unwind tables. C leaves open the order in
 * which the operands of one call or operator are evaluated: where two of them
 * fail, the library may report the other failure.
 */
class CCode : public Generator
{
public:
    /// Throws `CompileError` for text that does not compile.
    explicit CCode(const Source &source);
    explicit CCode(const SyntaxTree &tree);
    ~CCode() override;

    /// The whole C text.
    const std::string &text() const { return _out; }

    /// Beyond this the text is refused: repeated divisors and texts double with each level of nesting.
    static constexpr size_t maximum = size_t(16) << 20;

    void raw(const std::string &text) override;
    void output(const Variable *variable) override;
    void output(const Filter *filter) override;
    void write(const Expression *expression) override;
    void condition(const Expression *expression, const Statements *then, const Statements *otherwise) override;
    void varPointer(const Variable *parent, const std::string &name) override;
    void varPointer(const Variable *parent, const Expression *key) override;
    void varPointer(const std::string &name) override;
    void stringValue(const std::string &text) override;
    void integerValue(int64_t value) override;
    void doubleValue(double value) override;
    void stringVariable(const Variable *variable) override;
    void integerVariable(const Variable *variable) override;
    void booleanVariable(const Variable *variable) override;
    void doubleVariable(const Variable *variable) override;
    void variable(const Variable *variable) override;
    void pointerString(const Expression *expression) override;
    void pointerInteger(const Expression *expression) override;
    void pointerDouble(const Expression *expression) override;
    void pointerBoolean(const Expression *expression) override;
    void negateBoolean(const Expression *expression) override;
    void integerPlus(const Expression *a, const Expression *b) override;
    void doublePlus(const Expression *a, const Expression *b) override;
    void pointerPlus(const Expression *a, const Expression *b) override;
    void integerMinus(const Expression *a, const Expression *b) override;
    void doubleMinus(const Expression *a, const Expression *b) override;
    void pointerMinus(const Expression *a, const Expression *b) override;
    void integerMultiply(const Expression *a, const Expression *b) override;
    void doubleMultiply(const Expression *a, const Expression *b) override;
    void pointerMultiply(const Expression *a, const Expression *b) override;
    void integerDivide(const Expression *a, const Expression *b) override;
    void doubleDivide(const Expression *a, const Expression *b) override;
    void pointerDivide(const Expression *a, const Expression *b) override;
    void integerModulo(const Expression *a, const Expression *b) override;
    void pointerModulo(const Expression *a, const Expression *b) override;
    void equals(const Expression *a, const Expression *b) override;
    void notEquals(const Expression *a, const Expression *b) override;
    void greater(const Expression *a, const Expression *b) override;
    void greaterEquals(const Expression *a, const Expression *b) override;
    void lesser(const Expression *a, const Expression *b) override;
    void lesserEquals(const Expression *a, const Expression *b) override;
    void regex(const Expression *subject, const Expression *pattern) override;
    void booleanAnd(const Expression *a, const Expression *b) override;
    void booleanOr(const Expression *a, const Expression *b) override;
    void modifiers(const Modifiers *list, const Variable *source) override;
    void modifiersString(const Modifiers *list, const Variable *source) override;
    void modifiersBoolean(const Modifiers *list, const Variable *source) override;
    void modifiersDouble(const Modifiers *list, const Variable *source) override;
    void parameters(const Parameters *parameters) override;
    void foreach (const Variable *source, const std::string &key, const std::string &value, const Statements *body,
                  const Statements *otherwise) override;
    void assign(const std::string &name, const Expression *expression) override;

private:
    void generate(const SyntaxTree &tree);
    void put(std::string_view text);
    void quoted(std::string_view text);
    void number(int64_t value);
    void line(std::string_view text);
    void integer(const Expression *expression);
    void real(const Expression *expression);
    void boolean(const Expression *expression);
    void pointer(const Expression *expression);
    void string(const Expression *expression);
    void pointer(const Variable *variable);
    void statements(const Statements *statements);
    /// The call that marks `message` as the failure and leaves the rendering.
    void failure(const char *message);
    void arithmetic(char op, const Expression *a, const Expression *b);
    void valueCall(const char *callback, const Expression *a, const Expression *b);
    void quotient(const char *function, bool real, const Expression *a, const Expression *b);
    void valueQuotient(const char *callback, const Expression *a, const Expression *b);
    void equality(const char *op, const Expression *a, const Expression *b);
    void compare(const char *op, const Expression *a, const Expression *b);

    std::string _out;
    /// The helpers the template needs, written before its statements.
    bool _quotient = false, _remainder = false, _matched = false, _fails = false;
};

} // namespace Tessarin::Internal
