/*
 * Turns a template's syntax tree into C text that renders it through the callbacks table. The
 * constructors run generate(), which passes this object to the tree's statements; the nodes call
 * back the method for their kind, and that method asks its operands for the C type it needs
 * through integer(), real(), boolean(), string() or pointer(). Text is appended to _out from left
 * to right, so an outer call is opened before its operands are written. Flags set on the way
 * record which helpers the body needs, so the body is generated before the head that goes in front
 * of it.
 */
#include "tessarin/ccode.h"

#include "tessarin/compileerror.h"
#include "tessarin/expression.h"
#include "tessarin/modifierexpression.h"
#include "tessarin/quotedstring.h"
#include "tessarin/statement.h"
#include "tessarin/syntaxtree.h"
#include "tessarin/variable.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace Tessarin::Internal
{

namespace
{

// Written only into templates that divide or match. A failure is recorded and leaves the
// rendering through the jump buffer of show_template's frame: the library's C frames are
// never unwound, so it may be built without unwind tables.
constexpr const char *quotientHelper = "static int64_t tessa_rin_quotient(int64_t a, int64_t b) { return b == -1 ? "
                                       "(int64_t)(0 - (uint64_t)a) : a / b; }\n";
// The case of -1 is split off because INT64_MIN % -1 overflows in C, while the remainder by -1 is
// 0 for any number. A zero divisor must be caught before the call, which quotient() does.
constexpr const char *remainderHelper =
    "static int64_t tessa_rin_remainder(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }\n";
// It is declared to return int64_t although it never returns: that lets a call stand as an
// operand, such as a branch of "?:" or an argument. A jmp_buf parameter is a pointer to the
// caller's buffer, so the jump goes to the one filled in show_template.
constexpr const char *failedHelper =
    "static int64_t tessa_rin_failed(struct tessa_rin_callbacks *callbacks, void *userdata, jmp_buf failure, "
    "const char *message) { callbacks->mark_failed(userdata, message); longjmp(failure, 1); }\n";
// Maps the regex callback's answer to a C truth value: 0 (matches) becomes 1, 1 (no match) becomes
// 0, and -1 leaves the rendering. It calls tessa_rin_failed, so it has to be written after that
// helper.
constexpr const char *matchedHelper =
    "static int tessa_rin_matched(struct tessa_rin_callbacks *callbacks, void *userdata, jmp_buf failure, "
    "int result) { if (result < 0) tessa_rin_failed(callbacks, userdata, failure, \"Invalid regular expression\"); "
    "return result == 0; }\n";

constexpr const char *zeroDivision = "Zero division error";

} // namespace

CCode::CCode(const Source &source)
{
    // The tree may die with this constructor, since the generated text is kept in _out and holds
    // copies of the names and literals.
    SyntaxTree tree;
    tree.parse(source);
    generate(tree);
}

CCode::CCode(const SyntaxTree &tree)
{
    generate(tree);
}

CCode::~CCode() = default;

void CCode::generate(const SyntaxTree &tree)
{
    // Has to come first: only after the whole body is generated are _fails, _quotient, _remainder
    // and _matched final.
    statements(tree.statements());
    const std::string body = std::move(_out);
    // A moved-from string has an unspecified content, so it is emptied before the final text is
    // built in it.
    _out.clear();
    put("#include <tessarin/callbacks.h>\n");
    // The other three flags are looked at only in here. That suffices because whatever sets one of
    // them also sets _fails, either through failure() or, in regex(), directly.
    if (_fails)
    {
        put("#include <setjmp.h>\n");
        if (_quotient) put(quotientHelper);
        if (_remainder) put(remainderHelper);
        put(failedHelper);
        if (_matched) put(matchedHelper);
        // The body runs in a function of its own, below the frame that called setjmp, so that
        // frame is still alive when longjmp returns to it. The parameter names are fixed: the
        // generated statements refer to callbacks, userdata and failure by name.
        put("static void render_template(struct tessa_rin_callbacks *callbacks, void *userdata, jmp_buf failure) {\n");
        put(body);
        put("}\n");
        put("void show_template(struct tessa_rin_callbacks *callbacks, void *userdata) {\n");
        put("jmp_buf failure;\n");
        // setjmp gives 0 on the first pass, which starts the rendering. After a failure it gives
        // 1, the condition is false and show_template simply returns; the message has already been
        // recorded by mark_failed.
        put("if (setjmp(failure) == 0) render_template(callbacks, userdata, failure);\n");
        put("}\n");
    }
    else
    {
        // A body that cannot fail this way needs neither jump buffer nor helpers and goes straight
        // into show_template, with the same two parameter names.
        put("void show_template(struct tessa_rin_callbacks *callbacks, void *userdata) {\n");
        put(body);
        put("}\n");
    }
    // These two variables have external linkage, so they can be read from the built library
    // without rendering anything.
    put(tree.personalized() ? "int personalized = 1;\n" : "int personalized = 0;\n");
    put("const char *mode = ");
    quoted(tree.mode());
    put(";\n");
}

void CCode::put(std::string_view text)
{
    // Tested before appending, so _out never grows past the maximum. The body passes through here
    // twice, first while it is generated and then together with its head, so a body just under the
    // limit can still be refused at the second pass.
    if (_out.size() + text.size() > maximum) throw CompileError("the C text of the template exceeds 16 MiB");
    _out.append(text);
}

// Writes the literal only. Callers that also need a length write that of the text itself, not of
// the escaped literal.
void CCode::quoted(std::string_view text)
{
    put("\"");
    put(QuotedString(text));
    put("\"");
}

void CCode::number(int64_t value)
{
    // C has no negative literals: -9223372036854775808 is a minus applied to a number that does
    // not fit int64_t, so the macro from stdint.h is used.
    if (value == std::numeric_limits<int64_t>::min()) return put("INT64_MIN");
    // The longest text, -9223372036854775807, has 20 characters. to_chars adds no NUL byte, hence
    // the explicit length below.
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    // In parentheses, so that a minus after an operator never makes "--".
    if (value < 0) put("(");
    put(std::string_view(text, size_t(end - text)));
    if (value < 0) put(")");
}

void CCode::line(std::string_view text)
{
    put(text);
    put("\n");
}

void CCode::integer(const Expression *expression)
{
    expression->toInteger(this);
}

void CCode::real(const Expression *expression)
{
    expression->toDouble(this);
}

void CCode::boolean(const Expression *expression)
{
    expression->toBoolean(this);
}

void CCode::pointer(const Expression *expression)
{
    expression->toPointer(this);
}

// A string is written as two C arguments, pointer and length, with a comma between them. It
// therefore fits only into an argument list whose callback takes such a pair, never into an
// operator.
void CCode::string(const Expression *expression)
{
    expression->toString(this);
}

void CCode::pointer(const Variable *variable)
{
    variable->pointer(this);
}

void CCode::statements(const Statements *statements)
{
    if (statements != nullptr) statements->generate(this);
}

// Writes a call usable as an integer expression and, by setting _fails, makes generate() add the
// helper and the jump buffer the call refers to.
void CCode::failure(const char *message)
{
    _fails = true;
    put("tessa_rin_failed(callbacks,userdata,failure,");
    quoted(message);
    put(")");
}

void CCode::raw(const std::string &text)
{
    put("callbacks->write(userdata,");
    quoted(text);
    put(",");
    number(int64_t(text.size()));
    line(");");
}

void CCode::output(const Variable *variable)
{
    put("callbacks->output(userdata,");
    pointer(variable);
    line(",1);");
}

void CCode::output(const Filter *filter)
{
    // A chain is a filter over a filter: "raw" anywhere in it turns escaping off.
    bool escape = true;
    // The walk ends at the first source that is not a filter, which is the value the chain starts
    // from.
    for (const Variable *link = filter; const auto *node = dynamic_cast<const Filter *>(link); link = node->source())
        for (const auto &modifier : *node->modifiers())
            if (modifier->name() == "raw") escape = false;
    put("callbacks->output(userdata,");
    pointer(static_cast<const Variable *>(filter));
    line(escape ? ",1);" : ",0);");
}

// The expression's static type picks the callback, so numbers and booleans need no run-time value.
// A Value is output with escaping on, while a String goes to write, which has no escape argument.
void CCode::write(const Expression *expression)
{
    switch (expression->type())
    {
    case Expression::Integer:
        put("callbacks->output_integer(userdata,");
        integer(expression);
        break;
    case Expression::Boolean:
        put("callbacks->output_boolean(userdata,");
        boolean(expression);
        break;
    case Expression::Double:
        put("callbacks->output_double(userdata,");
        real(expression);
        break;
    case Expression::Value:
        put("callbacks->output(userdata,");
        pointer(expression);
        put(",1");
        break;
    case Expression::String:
        put("callbacks->write(userdata,");
        string(expression);
        break;
    }
    line(");");
}

void CCode::condition(const Expression *expression, const Statements *then, const Statements *otherwise)
{
    put("if (");
    boolean(expression);
    line("){");
    statements(then);
    // Without an else part nothing is written for it. The braces are always there, so an else
    // cannot attach to an if nested in the first branch.
    if (otherwise)
    {
        line("}else{");
        statements(otherwise);
    }
    line("}");
}

void CCode::varPointer(const Variable *parent, const std::string &name)
{
    put("callbacks->member(userdata,");
    pointer(parent);
    put(",");
    quoted(name);
    put(",");
    number(int64_t(name.size()));
    put(")");
}

// An integer key selects by position, and a Value is passed on whole so that its kind decides at
// run time. Any other key is converted to text and looked up as a member name.
void CCode::varPointer(const Variable *parent, const Expression *key)
{
    switch (key->type())
    {
    case Expression::Integer:
        put("callbacks->member_at(userdata,");
        pointer(parent);
        put(",");
        integer(key);
        break;
    case Expression::Value:
        put("callbacks->member_at_value(userdata,");
        pointer(parent);
        put(",");
        pointer(key);
        break;
    default:
        put("callbacks->member(userdata,");
        pointer(parent);
        put(",");
        string(key);
        break;
    }
    put(")");
}

void CCode::varPointer(const std::string &name)
{
    put("callbacks->variable(userdata,");
    quoted(name);
    put(",");
    number(int64_t(name.size()));
    put(")");
}

void CCode::stringValue(const std::string &text)
{
    // The pair for an empty text is a null pointer with length 0, so users of the pair have to go
    // by the length.
    if (text.empty()) return put("NULL,0");
    quoted(text);
    put(",");
    number(int64_t(text.size()));
}

void CCode::integerValue(int64_t value)
{
    number(value);
}

void CCode::doubleValue(double value)
{
    // C has no literal for these; a constant expression gives them.
    if (std::isnan(value)) return put("(0.0/0.0)");
    if (std::isinf(value)) return put(value > 0 ? "(1.0/0.0)" : "(-1.0/0.0)");
    // Room for the longest fixed form: a sign, 309 digits before the point, the point, 15 decimals
    // and the NUL byte make 327 characters.
    char text[400];
    // The fixed form always has a decimal point, so 2 becomes 2.000000000000000 and C cannot take
    // a division of two such literals for an integer division.
    int size = std::snprintf(text, sizeof text, "%.15f", value);
    // Fifteen decimals lose small numbers (1e-17 would become a zero divisor): those are
    // written with all the digits that give the value back.
    if (std::strtod(text, nullptr) != value) size = std::snprintf(text, sizeof text, "%.17g", value);
    // signbit and not a comparison with 0, because -0.0 is printed with a minus too and needs the
    // parentheses as well.
    const bool negative = std::signbit(value);
    if (negative) put("(");
    put(std::string_view(text, size_t(size)));
    if (negative) put(")");
}

// Writes the pointer and length pair of string(). The variable's expression appears in both
// halves, so it is evaluated twice at run time.
void CCode::stringVariable(const Variable *variable)
{
    put("callbacks->to_string(userdata,");
    pointer(variable);
    put("), callbacks->size(userdata,");
    pointer(variable);
    put(")");
}

void CCode::integerVariable(const Variable *variable)
{
    put("callbacks->to_integer(userdata,");
    pointer(variable);
    put(")");
}

void CCode::booleanVariable(const Variable *variable)
{
    put("callbacks->to_boolean(userdata,");
    pointer(variable);
    put(")");
}

void CCode::doubleVariable(const Variable *variable)
{
    put("callbacks->to_double(userdata,");
    pointer(variable);
    put(")");
}

void CCode::variable(const Variable *variable)
{
    stringVariable(variable);
}

// This and the next three methods wrap a typed C value into a run-time value, for places that take
// a pointer, such as the operands of valueCall().
void CCode::pointerString(const Expression *expression)
{
    put("callbacks->transfer_string(userdata,");
    string(expression);
    put(")");
}

void CCode::pointerInteger(const Expression *expression)
{
    put("callbacks->transfer_integer(userdata,");
    integer(expression);
    put(")");
}

void CCode::pointerDouble(const Expression *expression)
{
    put("callbacks->transfer_double(userdata,");
    real(expression);
    put(")");
}

void CCode::pointerBoolean(const Expression *expression)
{
    put("callbacks->transfer_boolean(userdata,");
    boolean(expression);
    put(")");
}

void CCode::negateBoolean(const Expression *expression)
{
    put("(!");
    boolean(expression);
    put(")");
}

// Through unsigned numbers, which wrap, as the interpreted back end does; signed overflow
// would be undefined in C.
void CCode::arithmetic(char op, const Expression *a, const Expression *b)
{
    // For 3 - 5 the unsigned difference is 2^64 - 2, which the outer cast turns back into -2. The
    // casts bind tighter than the operator, so each operand is converted before the calculation.
    put("((int64_t)((uint64_t)");
    integer(a);
    // The operator is a single character with no NUL byte after it, so its length is given.
    put(std::string_view(&op, 1));
    put("(uint64_t)");
    integer(b);
    put("))");
}

// The callback's name is pasted in as a member of the table, so it must be spelled exactly as in
// tessa_rin_callbacks and take two value pointers.
void CCode::valueCall(const char *callback, const Expression *a, const Expression *b)
{
    put("callbacks->");
    put(callback);
    put("(userdata,");
    pointer(a);
    put(",");
    pointer(b);
    put(")");
}

void CCode::integerPlus(const Expression *a, const Expression *b)
{
    arithmetic('+', a, b);
}

void CCode::doublePlus(const Expression *a, const Expression *b)
{
    put("(");
    real(a);
    put("+");
    real(b);
    put(")");
}

void CCode::pointerPlus(const Expression *a, const Expression *b)
{
    valueCall("plus", a, b);
}

void CCode::integerMinus(const Expression *a, const Expression *b)
{
    arithmetic('-', a, b);
}

void CCode::doubleMinus(const Expression *a, const Expression *b)
{
    put("(");
    real(a);
    put("-");
    real(b);
    put(")");
}

void CCode::pointerMinus(const Expression *a, const Expression *b)
{
    valueCall("minus", a, b);
}

void CCode::integerMultiply(const Expression *a, const Expression *b)
{
    arithmetic('*', a, b);
}

void CCode::doubleMultiply(const Expression *a, const Expression *b)
{
    put("(");
    real(a);
    put("*");
    real(b);
    put(")");
}

void CCode::pointerMultiply(const Expression *a, const Expression *b)
{
    valueCall("multiply", a, b);
}

// The divisor is written twice: tested, then divided by.
void CCode::quotient(const char *function, bool asDouble, const Expression *a, const Expression *b)
{
    // One type is used for both operands and for the zero test, so a divisor of 0.5 is tested as
    // 0.5 and not as the integer 0.
    const auto side = [&](const Expression *expression) { asDouble ? real(expression) : integer(expression); };
    put(function);
    side(a);
    // For the integers 7 and 2 the result is tessa_rin_quotient(7,((2) == 0 ?
    // tessa_rin_failed(...) : (2))), and for doubles the comma is a slash: (a/((b) == 0 ? ... :
    // (b))). In both forms the caller's text opened one parenthesis, which the last of the three
    // at the end closes.
    put(asDouble ? "/((" : ",((");
    side(b);
    put(") == 0 ? ");
    failure(zeroDivision);
    put(" : (");
    side(b);
    put(")))");
}

// The callback reports a zero divisor by returning null, so the call is written once for the test
// and once for the result. The failing branch never completes; transfer_integer only gives it a
// pointer type, as the other branch of "?:" has.
void CCode::valueQuotient(const char *callback, const Expression *a, const Expression *b)
{
    put("(");
    valueCall(callback, a, b);
    put(" == NULL ? callbacks->transfer_integer(userdata,");
    failure(zeroDivision);
    put(") : ");
    valueCall(callback, a, b);
    put(")");
}

void CCode::integerDivide(const Expression *a, const Expression *b)
{
    // Asks for the helper that handles a divisor of -1, where INT64_MIN / -1 would overflow.
    // _fails is set by the failure() call inside quotient().
    _quotient = true;
    quotient("tessa_rin_quotient(", false, a, b);
}

void CCode::doubleDivide(const Expression *a, const Expression *b)
{
    // Needs no helper function, as a double division cannot overflow the way an integer one does.
    // A zero divisor fails the rendering here too instead of giving infinity.
    quotient("(", true, a, b);
}

void CCode::pointerDivide(const Expression *a, const Expression *b)
{
    valueQuotient("divide", a, b);
}

void CCode::integerModulo(const Expression *a, const Expression *b)
{
    _remainder = true;
    quotient("tessa_rin_remainder(", false, a, b);
}

void CCode::pointerModulo(const Expression *a, const Expression *b)
{
    valueQuotient("modulo", a, b);
}

// Both sides are compared in one type, chosen in the order double, integer, boolean. So the
// integer 3 against the string "3" compares as integers, and a boolean against a Value as
// booleans. Only when both are strings or Values are their texts compared.
void CCode::equality(const char *op, const Expression *a, const Expression *b)
{
    const Expression::Type x = a->type(), y = b->type();
    void (CCode::*side)(const Expression *);
    if (x == Expression::Double || y == Expression::Double)
        side = &CCode::real;
    else if (x == Expression::Integer || y == Expression::Integer)
        side = &CCode::integer;
    else if (x == Expression::Boolean || y == Expression::Boolean)
        side = &CCode::boolean;
    else
    {
        put("(callbacks->strcmp(userdata,");
        string(a);
        put(",");
        string(b);
        put(") ");
        // The same operator works on the callback's result: "==" asks for 0, which means equal,
        // and "!=" for anything else.
        put(op);
        put(" 0)");
        return;
    }
    put("(");
    (this->*side)(a);
    put(op);
    (this->*side)(b);
    put(")");
}

void CCode::equals(const Expression *a, const Expression *b)
{
    equality("==", a, b);
}

void CCode::notEquals(const Expression *a, const Expression *b)
{
    equality("!=", a, b);
}

void CCode::compare(const char *op, const Expression *a, const Expression *b)
{
    // Each side by itself: doubles and values as doubles, everything else as an integer.
    const auto side = [this](const Expression *expression)
    {
        const Expression::Type type = expression->type();
        if (type == Expression::Double || type == Expression::Value)
            real(expression);
        else
            integer(expression);
    };
    put("(");
    side(a);
    put(op);
    side(b);
    put(")");
}

void CCode::greater(const Expression *a, const Expression *b)
{
    compare(">", a, b);
}

void CCode::greaterEquals(const Expression *a, const Expression *b)
{
    compare(">=", a, b);
}

void CCode::lesser(const Expression *a, const Expression *b)
{
    compare("<", a, b);
}

void CCode::lesserEquals(const Expression *a, const Expression *b)
{
    compare("<=", a, b);
}

void CCode::regex(const Expression *subject, const Expression *pattern)
{
    // _fails is set by hand because failure() is not called here; the failing call sits inside the
    // tessa_rin_matched helper.
    _matched = _fails = true;
    put("tessa_rin_matched(callbacks,userdata,failure,callbacks->regex(userdata,");
    string(subject);
    put(",");
    string(pattern);
    put("))");
}

// Both sides are evaluated, as in the interpreted back end; they are 0 or 1.
void CCode::booleanAnd(const Expression *a, const Expression *b)
{
    put("(");
    boolean(a);
    put("&");
    boolean(b);
    put(")");
}

void CCode::booleanOr(const Expression *a, const Expression *b)
{
    put("(");
    boolean(a);
    put("|");
    boolean(b);
    put(")");
}

void CCode::modifiers(const Modifiers *list, const Variable *source)
{
    // The outermost call is written first but belongs to the last modifier. All calls are opened,
    // then the source follows, then each modifier closes the innermost open call, so the list is
    // applied in its order. Two modifiers give
    // modify_variable(userdata,modify_variable(userdata,source,first,NULL),second,NULL), with
    // first and second standing for their modifier lookups.
    for (size_t i = 0; i < list->size(); ++i)
        put("callbacks->modify_variable(userdata,");
    pointer(source);
    for (const auto &call : *list)
    {
        put(",callbacks->modifier(userdata,");
        stringValue(call->name());
        put("),");
        if (call->parameters() != nullptr)
            parameters(call->parameters());
        else
            put("NULL");
        put(")");
    }
}

// The whole chain is written into both halves of the pair, so its modifiers run twice, once for
// the text and once for the length.
void CCode::modifiersString(const Modifiers *list, const Variable *source)
{
    put("callbacks->to_string(userdata,");
    modifiers(list, source);
    put("), callbacks->size(userdata,");
    modifiers(list, source);
    put(")");
}

void CCode::modifiersBoolean(const Modifiers *list, const Variable *source)
{
    put("callbacks->to_boolean(userdata,");
    modifiers(list, source);
    put(")");
}

void CCode::modifiersDouble(const Modifiers *list, const Variable *source)
{
    put("callbacks->to_double(userdata,");
    modifiers(list, source);
    put(")");
}

void CCode::parameters(const Parameters *parameters)
{
    // The append calls are opened from the last parameter to the first, because the last one is
    // the outermost. The list (1, "a") becomes
    // params_append_string(userdata,params_append_integer(userdata,create_params(userdata,2),1),"a",1).
    // An empty list leaves just create_params with 0.
    for (size_t i = parameters->size(); i-- > 0;)
        switch ((*parameters)[i]->type())
        {
        case Expression::Integer:
            put("callbacks->params_append_integer(userdata,");
            break;
        case Expression::String:
            put("callbacks->params_append_string(userdata,");
            break;
        case Expression::Boolean:
            put("callbacks->params_append_boolean(userdata,");
            break;
        case Expression::Double:
            put("callbacks->params_append_double(userdata,");
            break;
        default:
            // The table has no append member for a run-time value, so generation stops with an
            // error.
            throw CompileError("Unknown typed values are currently unsupported");
        }
    put("callbacks->create_params(userdata,");
    number(int64_t(parameters->size()));
    put(")");
    // Values follow in forward order, each closing the innermost call still open, so this switch
    // must pair every type with the callback chosen above.
    for (const auto &parameter : *parameters)
    {
        put(",");
        switch (parameter->type())
        {
        case Expression::Integer:
            integer(parameter.get());
            break;
        case Expression::String:
            string(parameter.get());
            break;
        case Expression::Boolean:
            boolean(parameter.get());
            break;
        // Only Double gets here, as the loop above has thrown for the remaining types.
        default:
            real(parameter.get());
            break;
        }
        put(")");
    }
}

void CCode::foreach (const Variable *source, const std::string &key, const std::string &value, const Statements *body,
                     const Statements *otherwise)
{
    // The block gives each loop its own variable called iterator, so a nested loop hides the outer
    // one instead of overwriting it.
    line("{");
    put("void *iterator = callbacks->create_iterator(userdata,");
    pointer(source);
    line(");");
    if (otherwise)
    {
        // Tested once before the loop, so the alternative runs only when there is no first
        // element, not after the last one.
        line("if (!callbacks->valid_iterator(userdata,iterator)) {");
        statements(otherwise);
        line("} else {");
    }
    line("while (callbacks->valid_iterator(userdata,iterator)) {");
    const auto bind = [this](const std::string &name, const char *callback)
    {
        // A loop without a key or value name assigns nothing for it.
        if (name.empty()) return;
        put("callbacks->assign(userdata,");
        stringValue(name);
        put(",callbacks->");
        put(callback);
        line("(userdata,iterator));");
    };
    // The key is assigned before the value, so if both have the same name, the body sees the
    // value.
    bind(key, "iterator_key");
    bind(value, "iterator_value");
    statements(body);
    // Advanced after the body, since the key and value calls read the iterator's current element.
    line("callbacks->iterator_next(userdata,iterator);");
    line("}");
    if (otherwise) line("}");
    line("}");
}

void CCode::assign(const std::string &name, const Expression *expression)
{
    const Expression::Type type = expression->type();
    switch (type)
    {
    case Expression::Integer:
        put("callbacks->assign_integer(userdata,");
        break;
    case Expression::String:
        put("callbacks->assign_string(userdata,");
        break;
    case Expression::Boolean:
        put("callbacks->assign_boolean(userdata,");
        break;
    case Expression::Double:
        put("callbacks->assign_double(userdata,");
        break;
    default:
        put("callbacks->assign(userdata,");
        break;
    }
    stringValue(name);
    put(",");
    // The type is switched on twice because the name stands between the callback and the value.
    // Both switches have to agree: a string fills the two arguments text and length of
    // assign_string, the others fill one.
    switch (type)
    {
    case Expression::Integer:
        integer(expression);
        break;
    case Expression::String:
        string(expression);
        break;
    case Expression::Boolean:
        boolean(expression);
        break;
    case Expression::Double:
        real(expression);
        break;
    default:
        pointer(expression);
        break;
    }
    line(");");
}

} // namespace Tessarin::Internal
