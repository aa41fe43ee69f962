#pragma once
#include "tessarin/executor.h"
#include "tessarin/generator.h"
#include "tessarin/syntaxtree.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace Tessarin
{
class Source;
}

namespace Tessarin::Internal
{

/**
 * The back end of compiled templates: the syntax tree generates a compact
 * instruction stream, which `process` runs over the run-time callbacks
 * (callbacks.h). Compiling costs one pass over the tree, with no native code
 * to make, because templates are compiled per message. Instructions work on a
 * file of registers that lives on the rendering thread's stack; text, names and
 * string literals stay in the syntax tree, which the Bytecode keeps. Once built
 * it never changes, so any number of threads may render it at once.
 */
class Bytecode : public Generator, public Executor
{
public:
    /// Parses and compiles; throws `CompileError` for text that does not compile.
    explicit Bytecode(const Source &source);
    ~Bytecode() override;

    void process(Handler &handler) const override;
    /// The template as C text.
    std::string compile() const override;
    std::string encoding() const override { return _tree.mode(); }
    bool personalized() const override { return _tree.personalized(); }

    /// Bytes the compiled form holds beyond the syntax tree.
    size_t footprint() const;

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

    enum class Op : uint8_t;
    struct Instruction;

private:
    using Register = uint32_t;
    using Label = uint32_t;

    /// A failure that ends the rendering: the code jumps to its fail instruction, placed after the end.
    struct ErrorLabel
    {
        const char *message;
        Label label;
    };

    /// Keeps the registers of one statement until it is generated; the next statement reuses them.
    class Scope;

    /// A register no value on the stack names, free again when the statement ends.
    Register temporary();
    Register push();
    /// Text takes two entries, the pointer and then the length, both naming one register.
    Register pushString();
    /// Throws `RunTimeError` "Internal stack is empty" when no value is left.
    Register pop();
    Register popString();
    Register pointer(const Variable *variable);
    Register integerExpression(const Expression *expression);
    Register doubleExpression(const Expression *expression);
    Register booleanExpression(const Expression *expression);
    Register pointerExpression(const Expression *expression);
    Register stringExpression(const Expression *expression);
    void statements(const Statements *statements);
    /// Emits one instruction and returns it for its operands.
    Instruction &emit(Op op);
    Label label();
    void place(Label label);
    void jump(Op op, Register tested, Label target);
    void add(ErrorLabel &error);
    /// Operands are generated before the instruction that takes them is emitted.
    void unary(Op op, Register a, bool text = false);
    void binary(Op op, Register a, Register b);
    void compare(Op integer, Op real, const Expression *a, const Expression *b);
    void equality(Op integer, Op real, Op text, const Expression *a, const Expression *b);

    SyntaxTree _tree;
    std::vector<Instruction> _code;
    /// Where each label was placed; jumps are resolved from it at the end.
    std::vector<uint32_t> _labels;
    ErrorLabel _zeroDivision;
    ErrorLabel _invalidRegex;
    /// The value stack of code generation: the register of each value pushed.
    std::deque<Register> _stack;
    /// The next free register, and how many a rendering needs.
    Register _next = 0;
    Register _registers = 0;
};

} // namespace Tessarin::Internal
