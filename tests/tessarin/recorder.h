/*
 * Turns the calls a syntax tree makes on its code generator into one line of text that a test can
 * compare. A callback appends its name to a shared string and asks its child nodes to generate
 * themselves on the same Recorder, so nested calls land between the parentheses of the outer one.
 * Since everything is appended in place, the order of the calls is the order of the text. Where an
 * operation leaves the form of an operand open, the operand's type() decides which conversion is
 * asked for. Two helpers for building long strings come first.
 */
#pragma once
// A code generator for tests and the fuzz target that writes down what a syntax tree asks of it.
#include "tessarin/expression.h"
#include "tessarin/generator.h"
#include "tessarin/modifierexpression.h"
#include "tessarin/statement.h"
#include "tessarin/variable.h"

#include <cstdio>
#include <string>

namespace Tessarin::Internal
{

/// For long templates: `text` `count` times.
inline std::string repeat(const std::string &text, size_t count)
{
    // A count of zero gives an empty string.
    std::string result;
    for (size_t i = 0; i < count; ++i)
        result += text;
    return result;
}

/// The pieces one after the other (appending, where operator+ gives GCC 12 false -Wrestrict alarms at -O3).
template <typename... Pieces> std::string concat(const Pieces &...pieces)
{
    // The fold over the comma operator appends from left to right. A piece may be whatever
    // std::string::append takes as its single argument, such as a string or a C string, but not a
    // lone character or a number; no pieces at all give an empty string.
    std::string result;
    (result.append(pieces), ...);
    return result;
}

/**
 * Writes down what a tree asks of a generator, asking the children in the form a
 * back end asks them (by type where the operation depends on it), so one text
 * shows the tree's shape and the operations its nodes chose.
 */
class Recorder : public Generator
{
public:
    // Grows with each callback and is never cleared here, so a Recorder used for a second tree
    // holds both texts one after the other.
    std::string text;

    void raw(const std::string &value) override { text += "raw(" + value + ")"; }
    void output(const Variable *variable) override
    {
        call("out", [&] { variable->pointer(this); });
    }
    // Has a name of its own, outf, so the text shows which of the two output overloads the tree
    // chose.
    void output(const Filter *filter) override
    {
        call("outf", [&] { filter->pointer(this); });
    }
    void write(const Expression *expression) override
    {
        // The expression is asked for in its own type, so an integer is recorded without a
        // conversion to text.
        call("write", [&] { typed(expression); });
    }
    void condition(const Expression *expression, const Statements *then, const Statements *otherwise) override
    {
        // The condition is asked for as a boolean whatever its type is, so any conversion its node
        // chooses appears inside the parentheses.
        call("if", [&] { expression->toBoolean(this); });
        block(then);
        // The comma operator puts both the word and the block under the if. A null pointer leaves
        // the else out, while an empty list of statements still gives "else{}".
        if (otherwise) text += "else", block(otherwise);
    }
    void varPointer(const Variable *parent, const std::string &name) override
    {
        // The parent writes itself first, so a chain comes out from its root: for member c of
        // member b of variable a, the calls nest down to "$a" and then add ".b" and ".c".
        parent->pointer(this);
        text += "." + name;
    }
    void varPointer(const Variable *parent, const Expression *key) override
    {
        parent->pointer(this);
        text += "[";
        // Only integers and run-time values keep their form as a key; strings, booleans and
        // doubles are all asked for as text. An integer key 3 on variable a gives "$a[3]", while
        // the text key 3 gives "$a['3']".
        if (key->type() == Expression::Integer)
            key->toInteger(this);
        else if (key->type() == Expression::Value)
            key->toPointer(this);
        else
            key->toString(this);
        text += "]";
    }
    // The root of each variable chain, where the recursion through the parents ends.
    void varPointer(const std::string &name) override { text += "$" + name; }
    // The value is copied without escaping, so a quote inside it looks the same as the closing
    // one.
    void stringValue(const std::string &value) override { text += "'" + value + "'"; }
    void integerValue(int64_t value) override { text += std::to_string(value); }
    void doubleValue(double value) override
    {
        char buffer[64];
        // The d after %g is a literal letter that tells doubles from integers: 1.0 becomes "1d"
        // and the integer 1 stays "1". %g keeps six significant digits, so doubles that differ
        // only beyond those record alike. Its output is far shorter than the buffer.
        std::snprintf(buffer, sizeof(buffer), "%gd", value);
        text += buffer;
    }
    void stringVariable(const Variable *variable) override
    {
        // The name in front tells which conversion of the variable was asked for; the same
        // variable a gives "str($a)", "int($a)", "bool($a)" or "dbl($a)".
        call("str", [&] { variable->pointer(this); });
    }
    void integerVariable(const Variable *variable) override
    {
        call("int", [&] { variable->pointer(this); });
    }
    void booleanVariable(const Variable *variable) override
    {
        call("bool", [&] { variable->pointer(this); });
    }
    void doubleVariable(const Variable *variable) override
    {
        call("dbl", [&] { variable->pointer(this); });
    }
    void variable(const Variable *variable) override
    {
        call("var", [&] { variable->pointer(this); });
    }
    void pointerString(const Expression *e) override
    {
        // The pointer callbacks from here on record the opposite direction, a native result made
        // into a value: an integer 1 wanted as a value gives "pint(1)".
        call("pstr", [&] { e->toString(this); });
    }
    void pointerInteger(const Expression *e) override
    {
        call("pint", [&] { e->toInteger(this); });
    }
    void pointerDouble(const Expression *e) override
    {
        call("pdbl", [&] { e->toDouble(this); });
    }
    void pointerBoolean(const Expression *e) override
    {
        call("pbool", [&] { e->toBoolean(this); });
    }
    void negateBoolean(const Expression *e) override
    {
        // The operand is converted to a boolean before the negation, so what stands inside not()
        // is always a boolean request.
        call("not", [&] { e->toBoolean(this); });
    }
    void integerPlus(const Expression *a, const Expression *b) override { integers("iplus", a, b); }
    void doublePlus(const Expression *a, const Expression *b) override { doubles("dplus", a, b); }
    void pointerPlus(const Expression *a, const Expression *b) override { pointers("pplus", a, b); }
    void integerMinus(const Expression *a, const Expression *b) override { integers("iminus", a, b); }
    void doubleMinus(const Expression *a, const Expression *b) override { doubles("dminus", a, b); }
    void pointerMinus(const Expression *a, const Expression *b) override { pointers("pminus", a, b); }
    void integerMultiply(const Expression *a, const Expression *b) override { integers("imul", a, b); }
    void doubleMultiply(const Expression *a, const Expression *b) override { doubles("dmul", a, b); }
    void pointerMultiply(const Expression *a, const Expression *b) override { pointers("pmul", a, b); }
    void integerDivide(const Expression *a, const Expression *b) override { integers("idiv", a, b); }
    void doubleDivide(const Expression *a, const Expression *b) override { doubles("ddiv", a, b); }
    void pointerDivide(const Expression *a, const Expression *b) override { pointers("pdiv", a, b); }
    void integerModulo(const Expression *a, const Expression *b) override { integers("imod", a, b); }
    // as the native back end does it: the integer remainder made a value
    void pointerModulo(const Expression *a, const Expression *b) override { integers("pmod", a, b); }
    void equals(const Expression *a, const Expression *b) override { equality("eq", a, b); }
    void notEquals(const Expression *a, const Expression *b) override { equality("ne", a, b); }
    void greater(const Expression *a, const Expression *b) override { order("gt", a, b); }
    void greaterEquals(const Expression *a, const Expression *b) override { order("ge", a, b); }
    void lesser(const Expression *a, const Expression *b) override { order("lt", a, b); }
    void lesserEquals(const Expression *a, const Expression *b) override { order("le", a, b); }
    void regex(const Expression *subject, const Expression *pattern) override
    {
        // Both sides are requested as text, whatever their types are.
        pair(
            "regex", [&] { subject->toString(this); }, [&] { pattern->toString(this); });
    }
    void booleanAnd(const Expression *a, const Expression *b) override { booleans("and", a, b); }
    void booleanOr(const Expression *a, const Expression *b) override { booleans("or", a, b); }
    void modifiers(const Modifiers *list, const Variable *source) override
    {
        // The source comes first and the modifiers follow in list order, as in
        // "mods($s|cat('x',1)|upper)".
        text += "mods(";
        source->pointer(this);
        for (const auto &modifier : *list)
        {
            text += "|" + modifier->name();
            // A null pointer writes only the name, while an empty parameter list writes "()" after
            // it, so the two cases can be told apart.
            if (modifier->parameters()) parameters(modifier->parameters());
        }
        text += ")";
    }
    void modifiersString(const Modifiers *list, const Variable *source) override
    {
        // Wraps the plain form, giving "s(mods(...))", so the text shows both the chain and the
        // type its result was wanted in. The boolean and double variants below work the same way.
        call("s", [&] { modifiers(list, source); });
    }
    void modifiersBoolean(const Modifiers *list, const Variable *source) override
    {
        call("b", [&] { modifiers(list, source); });
    }
    void modifiersDouble(const Modifiers *list, const Variable *source) override
    {
        call("d", [&] { modifiers(list, source); });
    }
    void parameters(const Parameters *parameters) override
    {
        text += "(";
        for (const auto &parameter : *parameters)
        {
            // Just after the opening parenthesis the text ends in "(", which marks the first
            // parameter, so no comma is written. This relies on a recorded parameter never ending
            // in "(" itself.
            if (text.back() != '(') text += ",";
            typed(parameter.get());
        }
        text += ")";
    }
    void foreach (const Variable *source, const std::string &key, const std::string &value, const Statements *body,
                  const Statements *otherwise) override
    {
        text += "foreach(";
        source->pointer(this);
        // Both names are written without a dollar sign, and an empty key still leaves its comma:
        // "foreach($a,,v)".
        text += "," + key + "," + value + ")";
        block(body);
        if (otherwise) text += "else", block(otherwise);
    }
    void assign(const std::string &name, const Expression *expression) override
    {
        text += "assign(" + name + ",";
        // The value is recorded in its own type, so the text shows whether a native value or a
        // run-time value is assigned.
        typed(expression);
        text += ")";
    }

private:
    template <typename Inside> void call(const char *name, Inside inside)
    {
        // The name and parenthesis must be written before inside() runs, because the callbacks it
        // triggers append to the same text.
        text += name;
        text += "(";
        inside();
        text += ")";
    }
    // The operands are passed as functions and not as finished text, since they produce their
    // output by appending. Running left() to its end before the comma keeps the two sides in
    // source order.
    template <typename Left, typename Right> void pair(const char *name, Left left, Right right)
    {
        text += name;
        text += "(";
        left();
        text += ",";
        right();
        text += ")";
    }
    void block(const Statements *statements)
    {
        text += "{";
        // The statements append themselves one after the other with no separator, so only the
        // braces mark where a block begins and ends.
        statements->generate(this);
        text += "}";
    }
    void typed(const Expression *e)
    {
        // Asks for the form that needs no conversion. There is no default branch, so a type
        // outside these cases would record nothing.
        switch (e->type())
        {
        case Expression::Integer:
            e->toInteger(this);
            break;
        case Expression::String:
            e->toString(this);
            break;
        case Expression::Boolean:
            e->toBoolean(this);
            break;
        case Expression::Double:
            e->toDouble(this);
            break;
        case Expression::Value:
            e->toPointer(this);
            break;
        }
    }
    void integers(const char *name, const Expression *a, const Expression *b)
    {
        // Each side converts itself, so the text shows conversions as well: an integer 7 and a
        // variable a wanted as integer give "iplus(7,int($a))".
        pair(
            name, [&] { a->toInteger(this); }, [&] { b->toInteger(this); });
    }
    void doubles(const char *name, const Expression *a, const Expression *b)
    {
        pair(
            name, [&] { a->toDouble(this); }, [&] { b->toDouble(this); });
    }
    void pointers(const char *name, const Expression *a, const Expression *b)
    {
        pair(
            name, [&] { a->toPointer(this); }, [&] { b->toPointer(this); });
    }
    void booleans(const char *name, const Expression *a, const Expression *b)
    {
        pair(
            name, [&] { a->toBoolean(this); }, [&] { b->toBoolean(this); });
    }
    // One form for both sides: double before integer before boolean before text.
    void equality(const char *name, const Expression *a, const Expression *b)
    {
        // One operand of the type is enough to set the form for both. An integer compared with a
        // string is recorded as two integers, and a double with anything as two doubles. A
        // run-time value has no branch of its own, so against a string or another value both sides
        // are text.
        const auto either = [&](Expression::Type type) { return a->type() == type || b->type() == type; };
        if (either(Expression::Double))
            doubles(name, a, b);
        else if (either(Expression::Integer))
            integers(name, a, b);
        else if (either(Expression::Boolean))
            booleans(name, a, b);
        else
            pair(
                name, [&] { a->toString(this); }, [&] { b->toString(this); });
    }
    // Each side by itself: doubles and values as double, the rest as integer.
    void order(const char *name, const Expression *a, const Expression *b)
    {
        const auto side = [&](const Expression *e)
        {
            // Captures e by value because the returned function runs later, inside pair(), when
            // the parameter of side no longer exists.
            return [this, e]
            {
                if (e->type() == Expression::Double || e->type() == Expression::Value)
                    e->toDouble(this);
                else
                    e->toInteger(this);
            };
        };
        // The sides may differ in form, unlike in equality(): an integer 3 against a variable x
        // held as a run-time value gives "gt(3,dbl($x))". A string or boolean side is asked for as
        // an integer.
        pair(name, side(a), side(b));
    }
};

} // namespace Tessarin::Internal
