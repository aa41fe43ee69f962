/*
 * Turns the parsed tree of a template into a flat list of register instructions and runs that list
 * against a handler. The constructor parses the source and has the statements generate themselves:
 * they and their expressions call back the emitting methods here, which hand operand registers to
 * one another over the compile-time `_stack`. Jumps carry label numbers until the constructor
 * replaces them with instruction positions. process() then walks the finished code with an array
 * of slots and reaches variables, output and modifiers through callbacks. The tree has to live as
 * long as the code, whose instructions point at its texts.
 */
#include "tessarin/bytecode.h"

#include "tessarin/arithmetic.h"
#include "tessarin/callbacks.h"
#include "tessarin/ccode.h"
#include "tessarin/compileerror.h"
#include "tessarin/expression.h"
#include "tessarin/handler.h"
#include "tessarin/modifierexpression.h"
#include "tessarin/runtimeerror.h"
#include "tessarin/source.h"
#include "tessarin/statement.h"
#include "tessarin/variable.h"

#include <limits>
#include <memory>
#include <stdexcept>

namespace Tessarin::Internal
{

// process() has a case for each operation. The jumps must stay together from Jump to
// JumpIfInvalid, because the constructor recognises by that range the instructions whose `r` is a
// label. Another operation moved into the range would have its result register overwritten with a
// code position.
enum class Bytecode::Op : uint8_t
{
    Return,
    Fail,
    // Jumps: `r` is the target (a label until the code is complete), `a` the register tested.
    Jump,
    JumpIfZero,
    JumpIfZeroDouble,
    JumpIfNull,
    JumpIfValid,
    JumpIfInvalid,
    // Output.
    Write,
    WriteString,
    Output,
    OutputInteger,
    OutputBoolean,
    OutputDouble,
    // Values and members.
    Variable,
    Member,
    MemberAt,
    MemberAtValue,
    MemberString,
    LoadString,
    LoadInteger,
    LoadDouble,
    // Conversions.
    ToString,
    ToInteger,
    ToBoolean,
    ToDouble,
    IntegerToDouble,
    TransferString,
    TransferInteger,
    TransferDouble,
    TransferBoolean,
    // Arithmetic, comparisons and logic.
    Not,
    PlusInteger,
    PlusDouble,
    PlusValue,
    MinusInteger,
    MinusDouble,
    MinusValue,
    MultiplyInteger,
    MultiplyDouble,
    MultiplyValue,
    DivideInteger,
    DivideDouble,
    DivideValue,
    ModuloInteger,
    EqualInteger,
    NotEqualInteger,
    GreaterInteger,
    GreaterEqualInteger,
    LesserInteger,
    LesserEqualInteger,
    EqualDouble,
    NotEqualDouble,
    GreaterDouble,
    GreaterEqualDouble,
    LesserDouble,
    LesserEqualDouble,
    EqualString,
    NotEqualString,
    And,
    Or,
    RegexCompile,
    RegexMatch,
    // Modifiers.
    Modifier,
    Modify,
    CreateParams,
    AppendInteger,
    AppendDouble,
    AppendString,
    AppendBoolean,
    // Loops and assignments; the name is the immediate text.
    CreateIterator,
    IteratorNext,
    AssignKey,
    AssignValue,
    AssignInteger,
    AssignDouble,
    AssignBoolean,
    AssignString,
    Assign,
};

/// One instruction: the result register `r`, operand registers `a`, `b`, `c`, and an immediate.
struct Bytecode::Instruction
{
    Op op;
    Register r = 0, a = 0, b = 0, c = 0;
    // Nothing marks which member is in use; it follows from `op`. `text` is borrowed, from the
    // tree or from a string literal, and is not freed here.
    union
    {
        int64_t integer;
        double real;
        const char *text;
    };
    /// The length of `text`, the escape flag of `Output`, the count of `CreateParams`.
    size_t size = 0;

    explicit Instruction(Op op) : op(op), integer(0) {}
};

namespace
{

/// A register of the rendering: a number, a value or another object of the run time, or a text.
struct Slot
{
    // Untagged: the instruction that reads a slot must expect the member that the writing one set.
    // Booleans live in `integer`, so JumpIfZero can test them. A text fills `text` and `size` of
    // one slot.
    union
    {
        int64_t integer;
        double real;
        void *pointer;
        const char *text;
    };
    size_t size;
};

// Means "no parameters" in the `c` of Modify, and "not placed yet" in the label table.
constexpr uint32_t none = std::numeric_limits<uint32_t>::max();

/// Literal texts refer into the tree; the empty text of a boolean has no home there.
const char *home(const std::string &text)
{
    return text.empty() ? "" : text.c_str();
}

} // namespace

// Gives back the registers that a statement took, so that the next statement reuses them: with
// `_next` 3 on entry and 9 at the end, it returns to 3. `_registers` keeps the highest count,
// since process() needs room for the widest statement. A register taken inside the scope must not
// be read by code emitted after it.
class Bytecode::Scope
{
public:
    explicit Scope(Bytecode &bytecode) : _bytecode(bytecode), _base(bytecode._next) {}
    ~Scope() { _bytecode._next = _base; }

private:
    Bytecode &_bytecode;
    Register _base;
};

// Generates the code in one pass and resolves the jumps afterwards, because a forward jump is
// emitted before its target is known. If generation throws, the scratch room held by `_code` is
// freed with it and the thread's next compilation starts with an empty buffer.
Bytecode::Bytecode(const Source &source)
    : _zeroDivision{"Division by zero", 0}, _invalidRegex{"Invalid regular expression", 0}
{
    _tree.parse(source);
    // Code is emitted into this thread's scratch buffer, which keeps its room from one
    // compilation to the next, and copied once at its final size.
    thread_local std::vector<Instruction> scratch;
    _code.swap(scratch);
    _code.clear();
    // Both failure labels must exist before the statements are generated, since divisions, modulo
    // and regular expressions jump to them.
    _zeroDivision.label = label();
    _invalidRegex.label = label();
    statements(_tree.statements());
    // Ends a rendering that succeeds. Without it the run would go on into the Fail instructions
    // placed right behind.
    emit(Op::Return);
    add(_zeroDivision);
    add(_invalidRegex);
    // Up to here the `r` of a jump is an index into `_labels`; now it becomes the position of an
    // instruction. If label 3 was placed when 17 instructions existed, `_labels[3]` is 17 and a
    // jump with `r` 3 ends up with `r` 17.
    for (Instruction &instruction : _code)
        if (instruction.op >= Op::Jump && instruction.op <= Op::JumpIfInvalid) instruction.r = _labels[instruction.r];
    std::vector<Instruction> exact(_code.begin(), _code.end());
    // The roomy buffer returns to the thread first, which leaves `_code` empty, and then the exact
    // copy moves in. In the other order the copy would land in the scratch buffer and `_code`
    // would stay empty.
    scratch.swap(_code);
    _code.swap(exact);
    _labels = {};
    _stack = {};
}

Bytecode::~Bytecode() = default;

// Counts this object and its instructions. The nodes of the syntax tree and the texts they hold
// are not included.
size_t Bytecode::footprint() const
{
    return sizeof *this + _code.capacity() * sizeof(Instruction);
}

// Works from the tree, which is kept after the constructor; the instructions play no part in the C
// text.
std::string Bytecode::compile() const
{
    return CCode(_tree).text();
}

// Takes a register and announces it on `_stack` as the result of what is being generated. Whoever
// asked for the operand pops it, so pushes and pops must balance within a statement.
Bytecode::Register Bytecode::push()
{
    const Register result = temporary();
    _stack.push_back(result);
    return result;
}

// Takes a register without announcing it, for results that the emitting method itself passes on.
// Registers are numbered upwards, and `_registers` remembers the highest count reached, which
// sizes the slots in process().
Bytecode::Register Bytecode::temporary()
{
    const Register result = _next++;
    if (_next > _registers) _registers = _next;
    return result;
}

// A text counts as two entries on `_stack`, both naming the same register, because one slot holds
// pointer and length. A text in register 5 leaves 5, 5 on top, and popString() takes both and
// returns 5.
Bytecode::Register Bytecode::pushString()
{
    const Register result = push();
    _stack.push_back(result);
    return result;
}

// Popping does not free the register: its number is not handed out again before the enclosing
// Scope ends. So a left operand stays intact while the right one is generated. An empty stack
// means that a push and a pop do not match, and it shows while compiling, not while rendering.
Bytecode::Register Bytecode::pop()
{
    if (_stack.empty()) throw RunTimeError("Internal stack is empty");
    const Register result = _stack.back();
    _stack.pop_back();
    return result;
}

Bytecode::Register Bytecode::popString()
{
    pop();
    return pop();
}

// The variable calls back one of the varPointer() methods or another method that pushes a value,
// and the register it announced is taken over here.
Bytecode::Register Bytecode::pointer(const Variable *variable)
{
    variable->pointer(this);
    return pop();
}

// The expression chooses the emitting method that suits it and must leave exactly one entry on
// `_stack`. The double, boolean and pointer forms below work the same way; only the text form
// takes two entries.
Bytecode::Register Bytecode::integerExpression(const Expression *expression)
{
    expression->toInteger(this);
    return pop();
}

Bytecode::Register Bytecode::doubleExpression(const Expression *expression)
{
    expression->toDouble(this);
    return pop();
}

Bytecode::Register Bytecode::booleanExpression(const Expression *expression)
{
    expression->toBoolean(this);
    return pop();
}

Bytecode::Register Bytecode::pointerExpression(const Expression *expression)
{
    expression->toPointer(this);
    return pop();
}

Bytecode::Register Bytecode::stringExpression(const Expression *expression)
{
    expression->toString(this);
    return popString();
}

void Bytecode::statements(const Statements *statements)
{
    if (statements != nullptr) statements->generate(this);
}

// The reference is good only until the next emit(), which may move the whole vector. Callers
// therefore generate their operands first, or finish filling in the instruction before they
// generate anything else.
Bytecode::Instruction &Bytecode::emit(Op op)
{
    return _code.emplace_back(op);
}

Bytecode::Label Bytecode::label()
{
    _labels.push_back(none);
    return Label(_labels.size() - 1);
}

// Binds the label to the instruction emitted next. A label that is jumped to must have been placed
// by the time the constructor resolves the jumps, or its target would be `none`.
void Bytecode::place(Label label)
{
    _labels[label] = uint32_t(_code.size());
}

// `r` is the target here, not a result, so a jump takes no register. For the unconditional Jump
// `tested` is not looked at, and callers pass 0.
void Bytecode::jump(Op op, Register tested, Label target)
{
    Instruction &instruction = emit(op);
    instruction.a = tested;
    instruction.r = target;
}

// Gives the failure its single Fail instruction, shared by the jumps to this label from anywhere
// in the template.
void Bytecode::add(ErrorLabel &error)
{
    place(error.label);
    emit(Op::Fail).text = error.message;
}

// Both operands have been generated by the time this is called. The result gets a new register, so
// an instruction does not overwrite its own operands.
void Bytecode::binary(Op op, Register a, Register b)
{
    Instruction &instruction = emit(op);
    instruction.a = a;
    instruction.b = b;
    instruction.r = push();
}

// `text` must be true exactly for operations that produce a text: it decides between one and two
// entries on `_stack`, and the consumer pops as many as its own type expects.
void Bytecode::unary(Op op, Register a, bool text)
{
    Instruction &instruction = emit(op);
    instruction.a = a;
    instruction.r = text ? pushString() : push();
}

// The instruction points at the tree's text instead of copying it, and carries the length, so
// process() needs no search for the end.
void Bytecode::raw(const std::string &text)
{
    Instruction &instruction = emit(Op::Write);
    instruction.text = home(text);
    instruction.size = text.size();
}

// A plain variable is written with the escape flag set; only a filter chain can turn it off.
void Bytecode::output(const Variable *variable)
{
    Scope scope(*this);
    const Register value = pointer(variable);
    Instruction &instruction = emit(Op::Output);
    instruction.a = value;
    instruction.size = 1;
}

void Bytecode::output(const Filter *filter)
{
    Scope scope(*this);
    // A chain is a filter over a filter: "raw" anywhere in it turns escaping off.
    bool escape = true;
    for (const Variable *link = filter; const auto *node = dynamic_cast<const Filter *>(link); link = node->source())
        for (const auto &modifier : *node->modifiers())
            if (modifier->name() == "raw") escape = false;
    filter->pointer(this);
    const Register value = pop();
    Instruction &instruction = emit(Op::Output);
    instruction.a = value;
    // Stored as 1 or 0 in `size`, which process() hands to the output callback as its escape flag.
    instruction.size = escape;
}

void Bytecode::write(const Expression *expression)
{
    Scope scope(*this);
    switch (expression->type())
    {
    case Expression::Integer:
        // The right side of an assignment is evaluated before the left one (C++17), so the
        // operand's instructions are emitted before the output instruction. The other one-line
        // cases here rely on that too.
        emit(Op::OutputInteger).a = integerExpression(expression);
        return;
    case Expression::Boolean:
        emit(Op::OutputBoolean).a = booleanExpression(expression);
        return;
    case Expression::Double:
        emit(Op::OutputDouble).a = doubleExpression(expression);
        return;
    case Expression::Value:
    {
        const Register value = pointerExpression(expression);
        Instruction &instruction = emit(Op::Output);
        instruction.a = value;
        instruction.size = 1;
        return;
    }
    // A text expression goes through the same callback as literal template text, which takes no
    // escape flag, unlike the Value case above.
    case Expression::String:
        emit(Op::WriteString).a = stringExpression(expression);
        return;
    }
}

// With an else part the code reads: JumpIfZero other, then part, Jump end, other: else part, end.
// Without one, `other` is the same label as `end` and a false condition jumps straight behind the
// then part.
void Bytecode::condition(const Expression *expression, const Statements *then, const Statements *otherwise)
{
    const Label end = label();
    const Label other = otherwise ? label() : end;
    {
        // The register of the condition is free again once the jump is emitted, so both branches
        // can reuse it.
        Scope scope(*this);
        jump(Op::JumpIfZero, booleanExpression(expression), other);
    }
    statements(then);
    if (otherwise)
    {
        jump(Op::Jump, 0, end);
        place(other);
        statements(otherwise);
    }
    place(end);
}

// The parent is generated before emit(), so its instructions come first and the reference to the
// new instruction stays good while it is filled in.
void Bytecode::varPointer(const Variable *parent, const std::string &name)
{
    const Register value = pointer(parent);
    Instruction &instruction = emit(Op::Member);
    instruction.a = value;
    instruction.text = home(name);
    instruction.size = name.size();
    instruction.r = push();
}

void Bytecode::varPointer(const Variable *parent, const Expression *key)
{
    // The key first, then the parent.
    switch (key->type())
    {
    case Expression::Integer:
    {
        const Register position = integerExpression(key);
        binary(Op::MemberAt, pointer(parent), position);
        return;
    }
    case Expression::Value:
    {
        const Register value = pointerExpression(key);
        binary(Op::MemberAtValue, pointer(parent), value);
        return;
    }
    // Booleans and doubles come here along with strings, and the member is looked up by their
    // text. At run time MemberString uses the same callback as Member, only with a name taken from
    // a register.
    default:
    {
        const Register text = stringExpression(key);
        binary(Op::MemberString, pointer(parent), text);
        return;
    }
    }
}

void Bytecode::varPointer(const std::string &name)
{
    Instruction &instruction = emit(Op::Variable);
    instruction.text = home(name);
    instruction.size = name.size();
    instruction.r = push();
}

// The register receives a pointer to the tree's text and its length; the characters are not
// copied.
void Bytecode::stringValue(const std::string &text)
{
    Instruction &instruction = emit(Op::LoadString);
    instruction.text = home(text);
    instruction.size = text.size();
    instruction.r = pushString();
}

void Bytecode::integerValue(int64_t value)
{
    Instruction &instruction = emit(Op::LoadInteger);
    instruction.integer = value;
    instruction.r = push();
}

void Bytecode::doubleValue(double value)
{
    Instruction &instruction = emit(Op::LoadDouble);
    instruction.real = value;
    instruction.r = push();
}

// Has to announce a text, with two entries, because stringExpression() takes two off. The integer,
// boolean and double forms below announce one.
void Bytecode::stringVariable(const Variable *variable)
{
    unary(Op::ToString, pointer(variable), true);
}

void Bytecode::integerVariable(const Variable *variable)
{
    unary(Op::ToInteger, pointer(variable));
}

void Bytecode::booleanVariable(const Variable *variable)
{
    unary(Op::ToBoolean, pointer(variable));
}

void Bytecode::doubleVariable(const Variable *variable)
{
    unary(Op::ToDouble, pointer(variable));
}

void Bytecode::variable(const Variable *variable)
{
    stringVariable(variable);
}

// This and the three methods after it turn a plain result into a value object through a callback,
// for places that need a pointer, such as the arithmetic on values.
void Bytecode::pointerString(const Expression *expression)
{
    unary(Op::TransferString, stringExpression(expression));
}

void Bytecode::pointerInteger(const Expression *expression)
{
    unary(Op::TransferInteger, integerExpression(expression));
}

void Bytecode::pointerDouble(const Expression *expression)
{
    unary(Op::TransferDouble, doubleExpression(expression));
}

void Bytecode::pointerBoolean(const Expression *expression)
{
    unary(Op::TransferBoolean, booleanExpression(expression));
}

void Bytecode::negateBoolean(const Expression *expression)
{
    unary(Op::Not, booleanExpression(expression));
}

// Defines three methods per operator, for instance integerPlus, doublePlus and pointerPlus, which
// emit PlusInteger, PlusDouble and PlusValue. The left operand goes into a local of its own so
// that its code comes first; two calls as arguments would be evaluated in an unspecified order.
#define TESSARIN_ARITHMETIC(name)                                                                                      \
    void Bytecode::integer##name(const Expression *a, const Expression *b)                                             \
    {                                                                                                                  \
        const Register x = integerExpression(a);                                                                       \
        binary(Op::name##Integer, x, integerExpression(b));                                                            \
    }                                                                                                                  \
    void Bytecode::double##name(const Expression *a, const Expression *b)                                              \
    {                                                                                                                  \
        const Register x = doubleExpression(a);                                                                        \
        binary(Op::name##Double, x, doubleExpression(b));                                                              \
    }                                                                                                                  \
    void Bytecode::pointer##name(const Expression *a, const Expression *b)                                             \
    {                                                                                                                  \
        const Register x = pointerExpression(a);                                                                       \
        binary(Op::name##Value, x, pointerExpression(b));                                                              \
    }

TESSARIN_ARITHMETIC(Plus)
TESSARIN_ARITHMETIC(Minus)
TESSARIN_ARITHMETIC(Multiply)
#undef TESSARIN_ARITHMETIC

// The divisor is checked before the dividend is computed, so a failure in the dividend
// comes second.
void Bytecode::integerDivide(const Expression *a, const Expression *b)
{
    const Register divisor = integerExpression(b);
    jump(Op::JumpIfZero, divisor, _zeroDivision.label);
    const Register dividend = integerExpression(a);
    // The operands are passed by role and not by age. For 8 / 2 the divisor may sit in register 0
    // and the dividend in register 1; register 2 then becomes 8 / 2 = 4.
    binary(Op::DivideInteger, dividend, divisor);
}

void Bytecode::doubleDivide(const Expression *a, const Expression *b)
{
    const Register divisor = doubleExpression(b);
    // Tests the divisor as a double, so that -0.0 counts as zero too, while 0.5 passes although it
    // would be 0 as an integer.
    jump(Op::JumpIfZeroDouble, divisor, _zeroDivision.label);
    const Register dividend = doubleExpression(a);
    binary(Op::DivideDouble, dividend, divisor);
}

// Unlike the two divisions above, this one computes the dividend first and tests afterwards: the
// callback does the dividing, and a null result is taken as division by zero.
void Bytecode::pointerDivide(const Expression *a, const Expression *b)
{
    const Register x = pointerExpression(a);
    binary(Op::DivideValue, x, pointerExpression(b));
    // Looks at the result without popping it, since the surrounding expression still has to take
    // it from `_stack`.
    jump(Op::JumpIfNull, _stack.back(), _zeroDivision.label);
}

// Both operands are computed before the divisor is tested, so here a failure in the dividend comes
// first. 7 modulo 3 gives 1; a divisor of 0 jumps to the failure before ModuloInteger can run.
void Bytecode::integerModulo(const Expression *a, const Expression *b)
{
    const Register dividend = integerExpression(a);
    const Register divisor = integerExpression(b);
    jump(Op::JumpIfZero, divisor, _zeroDivision.label);
    binary(Op::ModuloInteger, dividend, divisor);
}

// Values have no modulo operation of their own: both sides are taken as integers, and the integer
// result is popped and wrapped as a value.
void Bytecode::pointerModulo(const Expression *a, const Expression *b)
{
    integerModulo(a, b);
    unary(Op::TransferInteger, pop());
}

// One side's type decides for both, in the order double, integer, boolean, and text for the rest.
// A value against an integer literal is thus compared as an integer, but two values are compared
// by their texts. An integer against a boolean compares as integers, so 2 does not equal a true
// that converts to 1.
void Bytecode::equality(Op integer, Op real, Op text, const Expression *a, const Expression *b)
{
    const Expression::Type x = a->type(), y = b->type();
    if (x == Expression::Double || y == Expression::Double)
    {
        const Register left = doubleExpression(a);
        binary(real, left, doubleExpression(b));
    }
    else if (x == Expression::Integer || y == Expression::Integer)
    {
        const Register left = integerExpression(a);
        binary(integer, left, integerExpression(b));
    }
    else if (x == Expression::Boolean || y == Expression::Boolean)
    {
        // Booleans are 0 or 1 from the literals and the callbacks alike.
        const Register left = booleanExpression(a);
        binary(integer, left, booleanExpression(b));
    }
    else
    {
        const Register left = stringExpression(a);
        binary(text, left, stringExpression(b));
    }
}

void Bytecode::equals(const Expression *a, const Expression *b)
{
    equality(Op::EqualInteger, Op::EqualDouble, Op::EqualString, a, b);
}

void Bytecode::notEquals(const Expression *a, const Expression *b)
{
    equality(Op::NotEqualInteger, Op::NotEqualDouble, Op::NotEqualString, a, b);
}

// Unlike equality(), a value always counts as a double here, even against an integer, and a string
// counts as an integer. Results are 0 or 1 in `integer` for both kinds of comparison.
void Bytecode::compare(Op integer, Op real, const Expression *a, const Expression *b)
{
    // Each side by itself: doubles and values as doubles, everything else as an integer.
    const auto side = [this](const Expression *expression, bool &asDouble)
    {
        const Expression::Type type = expression->type();
        asDouble = type == Expression::Double || type == Expression::Value;
        return asDouble ? doubleExpression(expression) : integerExpression(expression);
    };
    bool leftDouble = false, rightDouble = false;
    Register left = side(a, leftDouble);
    Register right = side(b, rightDouble);
    if (leftDouble == rightDouble) return binary(leftDouble ? real : integer, left, right);
    // Only one side is a double, so the other is widened. For the integer 3 against a value of
    // 2.5, register `left` is replaced by a new one holding 3.0, and GreaterDouble then yields 1.
    Register &widened = leftDouble ? right : left;
    Instruction &instruction = emit(Op::IntegerToDouble);
    instruction.a = widened;
    // `a` has already read the old register; this updates the local through the reference, so that
    // binary() below uses the widened copy. It is a temporary because nobody pops it.
    instruction.r = widened = temporary();
    binary(real, left, right);
}

void Bytecode::greater(const Expression *a, const Expression *b)
{
    compare(Op::GreaterInteger, Op::GreaterDouble, a, b);
}

void Bytecode::greaterEquals(const Expression *a, const Expression *b)
{
    compare(Op::GreaterEqualInteger, Op::GreaterEqualDouble, a, b);
}

void Bytecode::lesser(const Expression *a, const Expression *b)
{
    compare(Op::LesserInteger, Op::LesserDouble, a, b);
}

void Bytecode::lesserEquals(const Expression *a, const Expression *b)
{
    compare(Op::LesserEqualInteger, Op::LesserEqualDouble, a, b);
}

// The pattern is compiled and checked before the subject is generated, so a bad pattern fails
// first. RegexMatch also releases the compiled expression, which must therefore be matched exactly
// once per compilation.
void Bytecode::regex(const Expression *subject, const Expression *pattern)
{
    const Register text = stringExpression(pattern);
    Instruction &compiled = emit(Op::RegexCompile);
    compiled.a = text;
    // Both fields are set before jump() emits the next instruction, after which `compiled` may
    // refer to moved memory.
    const Register expression = compiled.r = temporary();
    jump(Op::JumpIfNull, expression, _invalidRegex.label);
    binary(Op::RegexMatch, expression, stringExpression(subject));
}

// There is no short cut: the code of both sides runs before And combines them. A division by zero
// on the right ends the rendering even when the left side is false.
void Bytecode::booleanAnd(const Expression *a, const Expression *b)
{
    const Register left = booleanExpression(a);
    binary(Op::And, left, booleanExpression(b));
}

// Computes both sides as booleanAnd() does, also when the left one is already true.
void Bytecode::booleanOr(const Expression *a, const Expression *b)
{
    const Register left = booleanExpression(a);
    binary(Op::Or, left, booleanExpression(b));
}

// The current value waits on `_stack` while a call's parameters are generated, and each Modify
// replaces it with its result. For two modifiers the second therefore gets the first one's result;
// with an empty list the source itself remains.
void Bytecode::modifiers(const Modifiers *list, const Variable *source)
{
    source->pointer(this);
    for (const auto &call : *list)
    {
        Instruction &found = emit(Op::Modifier);
        found.text = home(call->name());
        found.size = call->name().size();
        // The lookup runs before the parameters are computed. Its result is not pushed, because it
        // would cover the value waiting on `_stack`.
        const Register modifier = found.r = temporary();
        Register parameters = none;
        if (call->parameters() != nullptr)
        {
            this->parameters(call->parameters());
            parameters = pop();
        }
        // The parameter list has been popped already, so the top is the value again.
        const Register value = pop();
        Instruction &modify = emit(Op::Modify);
        modify.a = value;
        modify.b = modifier;
        modify.c = parameters;
        modify.r = push();
    }
}

// Runs the whole chain on values and converts only the last result; the boolean and double forms
// below do the same.
void Bytecode::modifiersString(const Modifiers *list, const Variable *source)
{
    modifiers(list, source);
    unary(Op::ToString, pop(), true);
}

void Bytecode::modifiersBoolean(const Modifiers *list, const Variable *source)
{
    modifiers(list, source);
    unary(Op::ToBoolean, pop());
}

void Bytecode::modifiersDouble(const Modifiers *list, const Variable *source)
{
    modifiers(list, source);
    unary(Op::ToDouble, pop());
}

// Creates the list first and appends the parameters in order, each computed just before its
// Append. The parameter count in `size` goes to the callback that creates the list.
void Bytecode::parameters(const Parameters *parameters)
{
    Instruction &created = emit(Op::CreateParams);
    created.size = parameters->size();
    const Register list = created.r = temporary();
    for (const auto &parameter : *parameters)
    {
        Op op;
        Register value;
        switch (parameter->type())
        {
        case Expression::Integer:
            op = Op::AppendInteger, value = integerExpression(parameter.get());
            break;
        case Expression::String:
            op = Op::AppendString, value = stringExpression(parameter.get());
            break;
        case Expression::Boolean:
            op = Op::AppendBoolean, value = booleanExpression(parameter.get());
            break;
        case Expression::Double:
            op = Op::AppendDouble, value = doubleExpression(parameter.get());
            break;
        default:
            // There is no Append operation for a Value, so a template with such a parameter fails
            // to compile and never gets to rendering.
            throw CompileError("Unknown typed values are currently unsupported");
        }
        Instruction &append = emit(op);
        append.a = list;
        append.b = value;
    }
    // Pushed only now, so that the list was not in the way while the parameters used `_stack`. It
    // already has its register, hence no push().
    _stack.push_back(list);
}

// The loop reads: create the iterator, loop: JumpIfInvalid end, assign key and value, body,
// IteratorNext, Jump loop, end. An else part stands before the loop and is skipped by JumpIfValid,
// so it runs only when the iterator is invalid from the start and not after the last round.
void Bytecode::foreach (const Variable *source, const std::string &key, const std::string &value,
                        const Statements *body, const Statements *otherwise)
{
    Scope scope(*this);
    const Register source_ = pointer(source);
    Instruction &created = emit(Op::CreateIterator);
    created.a = source_;
    // The iterator's register stays taken while the body runs.
    const Register iterator = created.r = temporary();
    const Label loop = label(), end = label();
    if (otherwise)
    {
        jump(Op::JumpIfValid, iterator, loop);
        statements(otherwise);
        jump(Op::Jump, 0, end);
    }
    place(loop);
    jump(Op::JumpIfInvalid, iterator, end);
    // A loop without a key or value name has it empty, and then no assignment is emitted. The
    // others fetch from the iterator anew in each round.
    const auto bind = [&](Op op, const std::string &name)
    {
        if (name.empty()) return;
        Instruction &assignment = emit(op);
        assignment.a = iterator;
        assignment.text = home(name);
        assignment.size = name.size();
    };
    bind(Op::AssignKey, key);
    bind(Op::AssignValue, value);
    statements(body);
    // Advances after the body and before the test at `loop`, so the iterator still stands on the
    // current element while the body runs.
    emit(Op::IteratorNext).a = iterator;
    jump(Op::Jump, 0, loop);
    place(end);
}

// The operation follows the static type, so numbers, booleans and texts reach the handler without
// first being wrapped as values. A Value falls to the default case and is assigned by its pointer.
void Bytecode::assign(const std::string &name, const Expression *expression)
{
    Scope scope(*this);
    Op op;
    Register value;
    switch (expression->type())
    {
    case Expression::Integer:
        op = Op::AssignInteger, value = integerExpression(expression);
        break;
    case Expression::String:
        op = Op::AssignString, value = stringExpression(expression);
        break;
    case Expression::Boolean:
        op = Op::AssignBoolean, value = booleanExpression(expression);
        break;
    case Expression::Double:
        op = Op::AssignDouble, value = doubleExpression(expression);
        break;
    default:
        op = Op::Assign, value = pointerExpression(expression);
        break;
    }
    Instruction &assignment = emit(op);
    assignment.a = value;
    assignment.text = home(name);
    assignment.size = name.size();
}

// Reads the code without changing it; what a rendering alters lies in the slots and in the
// handler. The local slots start uninitialised, which works because an instruction that fills a
// register is emitted ahead of those that read it.
void Bytecode::process(Handler &handler) const
{
    // Most templates need a few dozen registers; deep expressions take them from the heap.
    Slot local[64];
    std::unique_ptr<Slot[]> heap;
    Slot *slots = local;
    // Up to 64 registers fit in `local`; with 65 the array comes from the heap, and `heap` frees
    // it when the method ends.
    if (_registers > std::size(local)) slots = (heap = std::make_unique<Slot[]>(_registers)).get();
    void *const h = &handler;
    const Instruction *const code = _code.data();
#define TESSARIN_R slots[i->r]
#define TESSARIN_A slots[i->a]
#define TESSARIN_B slots[i->b]
    // There is no check against the end of the code: the constructor puts a Return behind the
    // statements and Fail instructions after it, so a run stops at one of them.
    for (size_t next = 0;;)
    {
        // `next` already names the following instruction, and a jump simply overwrites it. At
        // position 5 it becomes 6; a jump taken to 12 makes it 12, one not taken leaves 6.
        const Instruction *const i = code + next++;
        switch (i->op)
        {
        case Op::Return:
            return;
        case Op::Fail:
            // A failure of the template is recorded in the handler and the run stops; no exception
            // is thrown for it here.
            tessa_rin_mark_failed(h, i->text);
            return;
        case Op::Jump:
            next = i->r;
            break;
        case Op::JumpIfZero:
            if (TESSARIN_A.integer == 0) next = i->r;
            break;
        case Op::JumpIfZeroDouble:
            if (TESSARIN_A.real == 0.0) next = i->r;
            break;
        case Op::JumpIfNull:
            if (TESSARIN_A.pointer == nullptr) next = i->r;
            break;
        case Op::JumpIfValid:
            if (tessa_rin_valid_iterator(h, TESSARIN_A.pointer)) next = i->r;
            break;
        case Op::JumpIfInvalid:
            if (!tessa_rin_valid_iterator(h, TESSARIN_A.pointer)) next = i->r;
            break;
        case Op::Write:
            tessa_rin_write(h, i->text, i->size);
            break;
        case Op::WriteString:
            tessa_rin_write(h, TESSARIN_A.text, TESSARIN_A.size);
            break;
        case Op::Output:
            tessa_rin_output(h, TESSARIN_A.pointer, int(i->size));
            break;
        case Op::OutputInteger:
            tessa_rin_output_integer(h, TESSARIN_A.integer);
            break;
        case Op::OutputBoolean:
            tessa_rin_output_boolean(h, int(TESSARIN_A.integer));
            break;
        case Op::OutputDouble:
            tessa_rin_output_double(h, TESSARIN_A.real);
            break;
        case Op::Variable:
            TESSARIN_R.pointer = tessa_rin_variable(h, i->text, i->size);
            break;
        case Op::Member:
            TESSARIN_R.pointer = tessa_rin_member(h, TESSARIN_A.pointer, i->text, i->size);
            break;
        case Op::MemberAt:
            TESSARIN_R.pointer = tessa_rin_member_at(h, TESSARIN_A.pointer, TESSARIN_B.integer);
            break;
        case Op::MemberAtValue:
            TESSARIN_R.pointer = tessa_rin_member_at_value(h, TESSARIN_A.pointer, TESSARIN_B.pointer);
            break;
        case Op::MemberString:
            TESSARIN_R.pointer = tessa_rin_member(h, TESSARIN_A.pointer, TESSARIN_B.text, TESSARIN_B.size);
            break;
        case Op::LoadString:
            TESSARIN_R.text = i->text, TESSARIN_R.size = i->size;
            break;
        case Op::LoadInteger:
            TESSARIN_R.integer = i->integer;
            break;
        case Op::LoadDouble:
            TESSARIN_R.real = i->real;
            break;
        case Op::ToString:
        {
            // One look into the text cache for the pointer and the length.
            const std::string &text = handler.text(static_cast<const Value *>(TESSARIN_A.pointer));
            // The slot borrows the characters of the string, so the handler has to keep this text
            // unchanged until the last instruction that reads the register.
            TESSARIN_R.text = text.c_str(), TESSARIN_R.size = text.size();
            break;
        }
        case Op::ToInteger:
            TESSARIN_R.integer = tessa_rin_to_integer(h, TESSARIN_A.pointer);
            break;
        case Op::ToBoolean:
            TESSARIN_R.integer = tessa_rin_to_boolean(h, TESSARIN_A.pointer);
            break;
        case Op::ToDouble:
            TESSARIN_R.real = tessa_rin_to_double(h, TESSARIN_A.pointer);
            break;
        case Op::IntegerToDouble:
            // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.0, so
            // two neighbours can compare as equal after widening.
            TESSARIN_R.real = double(TESSARIN_A.integer);
            break;
        case Op::TransferString:
            TESSARIN_R.pointer = tessa_rin_transfer_string(h, TESSARIN_A.text, TESSARIN_A.size);
            break;
        case Op::TransferInteger:
            TESSARIN_R.pointer = tessa_rin_transfer_integer(h, TESSARIN_A.integer);
            break;
        case Op::TransferDouble:
            TESSARIN_R.pointer = tessa_rin_transfer_double(h, TESSARIN_A.real);
            break;
        case Op::TransferBoolean:
            TESSARIN_R.pointer = tessa_rin_transfer_boolean(h, int(TESSARIN_A.integer));
            break;
        case Op::Not:
            // Gives 0 or 1 for whatever integer comes in, for example 0 for 5.
            TESSARIN_R.integer = TESSARIN_A.integer == 0;
            break;
        case Op::PlusInteger:
            TESSARIN_R.integer = Arithmetic::plus(TESSARIN_A.integer, TESSARIN_B.integer);
            break;
        case Op::PlusDouble:
            TESSARIN_R.real = TESSARIN_A.real + TESSARIN_B.real;
            break;
        case Op::PlusValue:
            TESSARIN_R.pointer = tessa_rin_plus(h, TESSARIN_A.pointer, TESSARIN_B.pointer);
            break;
        case Op::MinusInteger:
            TESSARIN_R.integer = Arithmetic::minus(TESSARIN_A.integer, TESSARIN_B.integer);
            break;
        case Op::MinusDouble:
            TESSARIN_R.real = TESSARIN_A.real - TESSARIN_B.real;
            break;
        case Op::MinusValue:
            TESSARIN_R.pointer = tessa_rin_minus(h, TESSARIN_A.pointer, TESSARIN_B.pointer);
            break;
        case Op::MultiplyInteger:
            TESSARIN_R.integer = Arithmetic::multiply(TESSARIN_A.integer, TESSARIN_B.integer);
            break;
        case Op::MultiplyDouble:
            TESSARIN_R.real = TESSARIN_A.real * TESSARIN_B.real;
            break;
        case Op::MultiplyValue:
            TESSARIN_R.pointer = tessa_rin_multiply(h, TESSARIN_A.pointer, TESSARIN_B.pointer);
            break;
        case Op::DivideInteger:
            // The JumpIfZero from integerDivide() has ruled out a divisor of 0, as divide()
            // requires; it handles -1 itself.
            TESSARIN_R.integer = Arithmetic::divide(TESSARIN_A.integer, TESSARIN_B.integer);
            break;
        case Op::DivideDouble:
            TESSARIN_R.real = TESSARIN_A.real / TESSARIN_B.real;
            break;
        case Op::DivideValue:
            TESSARIN_R.pointer = tessa_rin_divide(h, TESSARIN_A.pointer, TESSARIN_B.pointer);
            break;
        case Op::ModuloInteger:
            TESSARIN_R.integer = Arithmetic::modulo(TESSARIN_A.integer, TESSARIN_B.integer);
            break;
        case Op::EqualInteger:
            TESSARIN_R.integer = TESSARIN_A.integer == TESSARIN_B.integer;
            break;
        case Op::NotEqualInteger:
            TESSARIN_R.integer = TESSARIN_A.integer != TESSARIN_B.integer;
            break;
        case Op::GreaterInteger:
            TESSARIN_R.integer = TESSARIN_A.integer > TESSARIN_B.integer;
            break;
        case Op::GreaterEqualInteger:
            TESSARIN_R.integer = TESSARIN_A.integer >= TESSARIN_B.integer;
            break;
        case Op::LesserInteger:
            TESSARIN_R.integer = TESSARIN_A.integer < TESSARIN_B.integer;
            break;
        case Op::LesserEqualInteger:
            TESSARIN_R.integer = TESSARIN_A.integer <= TESSARIN_B.integer;
            break;
        case Op::EqualDouble:
            // The operands are doubles, but the result goes to `integer`, where Not, And and
            // JumpIfZero look for it. The comparison is exact, and NaN does not equal even itself.
            TESSARIN_R.integer = TESSARIN_A.real == TESSARIN_B.real;
            break;
        case Op::NotEqualDouble:
            TESSARIN_R.integer = TESSARIN_A.real != TESSARIN_B.real;
            break;
        case Op::GreaterDouble:
            TESSARIN_R.integer = TESSARIN_A.real > TESSARIN_B.real;
            break;
        case Op::GreaterEqualDouble:
            TESSARIN_R.integer = TESSARIN_A.real >= TESSARIN_B.real;
            break;
        case Op::LesserDouble:
            TESSARIN_R.integer = TESSARIN_A.real < TESSARIN_B.real;
            break;
        case Op::LesserEqualDouble:
            TESSARIN_R.integer = TESSARIN_A.real <= TESSARIN_B.real;
            break;
        case Op::EqualString:
            TESSARIN_R.integer =
                tessa_rin_strcmp(h, TESSARIN_A.text, TESSARIN_A.size, TESSARIN_B.text, TESSARIN_B.size) == 0;
            break;
        case Op::NotEqualString:
            TESSARIN_R.integer =
                tessa_rin_strcmp(h, TESSARIN_A.text, TESSARIN_A.size, TESSARIN_B.text, TESSARIN_B.size) != 0;
            break;
        case Op::And:
            TESSARIN_R.integer = TESSARIN_A.integer != 0 && TESSARIN_B.integer != 0;
            break;
        case Op::Or:
            TESSARIN_R.integer = TESSARIN_A.integer != 0 || TESSARIN_B.integer != 0;
            break;
        case Op::RegexCompile:
            TESSARIN_R.pointer = tessa_rin_regex_compile(h, TESSARIN_A.text, TESSARIN_A.size);
            break;
        case Op::RegexMatch:
        {
            const bool matched = tessa_rin_regex_match(h, TESSARIN_A.pointer, TESSARIN_B.text, TESSARIN_B.size);
            // The match is kept in a local, so the compiled expression can be released at once.
            // Its pointer in register `a` must not be used afterwards.
            tessa_rin_regex_release(h, TESSARIN_A.pointer);
            TESSARIN_R.integer = matched;
            break;
        }
        case Op::Modifier:
            TESSARIN_R.pointer = tessa_rin_modifier(h, i->text, i->size);
            break;
        case Op::Modify:
            // `none` is not a register and must not be used as an index; a call without parameters
            // passes null instead.
            TESSARIN_R.pointer = tessa_rin_modify_variable(h, TESSARIN_A.pointer, TESSARIN_B.pointer,
                                                           i->c == none ? nullptr : slots[i->c].pointer);
            break;
        case Op::CreateParams:
            TESSARIN_R.pointer = tessa_rin_create_params(h, i->size);
            break;
        case Op::AppendInteger:
            tessa_rin_params_append_integer(h, TESSARIN_A.pointer, TESSARIN_B.integer);
            break;
        case Op::AppendDouble:
            tessa_rin_params_append_double(h, TESSARIN_A.pointer, TESSARIN_B.real);
            break;
        case Op::AppendString:
            tessa_rin_params_append_string(h, TESSARIN_A.pointer, TESSARIN_B.text, TESSARIN_B.size);
            break;
        case Op::AppendBoolean:
            tessa_rin_params_append_boolean(h, TESSARIN_A.pointer, int(TESSARIN_B.integer));
            break;
        case Op::CreateIterator:
            TESSARIN_R.pointer = tessa_rin_create_iterator(h, TESSARIN_A.pointer);
            break;
        case Op::IteratorNext:
            tessa_rin_iterator_next(h, TESSARIN_A.pointer);
            break;
        case Op::AssignKey:
            tessa_rin_assign(h, i->text, i->size, tessa_rin_iterator_key(h, TESSARIN_A.pointer));
            break;
        case Op::AssignValue:
            tessa_rin_assign(h, i->text, i->size, tessa_rin_iterator_value(h, TESSARIN_A.pointer));
            break;
        case Op::AssignInteger:
            tessa_rin_assign_integer(h, i->text, i->size, TESSARIN_A.integer);
            break;
        case Op::AssignDouble:
            tessa_rin_assign_double(h, i->text, i->size, TESSARIN_A.real);
            break;
        case Op::AssignBoolean:
            tessa_rin_assign_boolean(h, i->text, i->size, int(TESSARIN_A.integer));
            break;
        case Op::AssignString:
            tessa_rin_assign_string(h, i->text, i->size, TESSARIN_A.text, TESSARIN_A.size);
            break;
        case Op::Assign:
            tessa_rin_assign(h, i->text, i->size, TESSARIN_A.pointer);
            break;
        }
    }
#undef TESSARIN_R
#undef TESSARIN_A
#undef TESSARIN_B
}

} // namespace Tessarin::Internal
