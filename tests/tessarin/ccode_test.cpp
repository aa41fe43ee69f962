/*
 * Checks the C source that CCode generates from template text, comparing strings only; nothing
 * here compiles or runs that source. text() returns the complete output and body() cuts out the
 * statements of the rendering function, so the surrounding frame is pinned once and the table of
 * statements shows only what each construct adds. The remaining tests call QuotedString alone,
 * call CCode operations directly after a text is finished, and give sources that must be refused
 * with CompileError. A change in spacing, argument order or parentheses of the generated code
 * breaks these expectations even where the C would behave the same.
 */
#include "tessarin/buffer.h"
#include "tessarin/ccode.h"
#include "tessarin/compileerror.h"
#include "tessarin/modifierexpression.h"
#include "tessarin/quotedstring.h"
#include "tessarin/template.h"
#include "tessarin/token.h"
#include "tessarin/variable.h"

#include <gtest/gtest.h>

#include <string>

using Tessarin::Buffer;
using Tessarin::Internal::CCode;
using Tessarin::Internal::QuotedString;

namespace
{

// The version goes to Buffer along with the source; every call in these tests leaves it at 2.
std::string text(const std::string &source, int64_t version = 2)
{
    return CCode(Buffer(source, version)).text();
}

/// The statements of the rendering function: what stands between its first line and its closing brace.
std::string body(const std::string &source)
{
    // The whole text is generated first and then cut, so a template that does not compile throws
    // from here.
    const std::string all = text(source);
    // Templates that can fail have their statements in render_template, and show_template merely
    // calls it. Others have them in show_template directly, so both the start and the end marker
    // depend on this.
    const bool fails = all.find("static void render_template(") != std::string::npos;
    // Finds the function's first line, then the newline that ends it; adding 1 moves to the first
    // statement.
    const size_t start = all.find('\n', all.find(fails ? "static void render_template(" : "void show_template(")) + 1;
    // The search for the end begins at start, and the marker's closing brace is left out. For
    // "hello" the result is the single write line; for an empty template it is an empty string.
    return all.substr(start, all.find(fails ? "}\nvoid show_template(" : "}\nint personalized", start) - start);
}

// Pins the frame around the statements: the include, the function, and the two variables
// personalized and mode. Templates of plain text have personalized 0, those here that read a
// variable have 1. In the modulo case the remainder helper answers 0 for a divisor of -1 without
// dividing, because the smallest integer % -1 overflows in C although its remainder is 0.
TEST(CCode, WholeTexts)
{
    EXPECT_EQ(text("hello"), "#include <tessarin/callbacks.h>\n"
                             "void show_template(struct tessa_rin_callbacks *callbacks, void *userdata) {\n"
                             "callbacks->write(userdata,\"hello\",5);\n"
                             "}\n"
                             "int personalized = 0;\n"
                             "const char *mode = \"raw\";\n");
    // An empty template still defines the function and both variables, with no statements in
    // between.
    EXPECT_EQ(text(""), "#include <tessarin/callbacks.h>\n"
                        "void show_template(struct tessa_rin_callbacks *callbacks, void *userdata) {\n"
                        "}\n"
                        "int personalized = 0;\n"
                        "const char *mode = \"raw\";\n");
    // The mode tag writes no statement; it only changes the value of the mode variable from "raw"
    // to "json".
    EXPECT_EQ(text("{mode=json}{$a}"), "#include <tessarin/callbacks.h>\n"
                                       "void show_template(struct tessa_rin_callbacks *callbacks, void *userdata) {\n"
                                       "callbacks->output(userdata,callbacks->variable(userdata,\"a\",1),1);\n"
                                       "}\n"
                                       "int personalized = 1;\n"
                                       "const char *mode = \"json\";\n");
    // A template that divides leaves its rendering through a jump buffer in show_template's frame.
    EXPECT_EQ(text("{$n % 2}"),
              "#include <tessarin/callbacks.h>\n"
              "#include <setjmp.h>\n"
              "static int64_t tessa_rin_remainder(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }\n"
              "static int64_t tessa_rin_failed(struct tessa_rin_callbacks *callbacks, void *userdata, jmp_buf "
              "failure, const char *message) { callbacks->mark_failed(userdata, message); longjmp(failure, 1); }\n"
              "static void render_template(struct tessa_rin_callbacks *callbacks, void *userdata, jmp_buf failure) {\n"
              "callbacks->output_integer(userdata,tessa_rin_remainder(callbacks->to_integer(userdata,callbacks->"
              "variable(userdata,\"n\",1)),((2) == 0 ? tessa_rin_failed(callbacks,userdata,failure,\"Zero division "
              "error\") : (2))));\n"
              "}\n"
              "void show_template(struct tessa_rin_callbacks *callbacks, void *userdata) {\n"
              "jmp_buf failure;\n"
              "if (setjmp(failure) == 0) render_template(callbacks, userdata, failure);\n"
              "}\n"
              "int personalized = 1;\n"
              "const char *mode = \"raw\";\n");
}

// One row for each construct, with the exact statements expected. Where a divisor is tested and
// then used, its expression appears twice in the C, so it is evaluated twice. Loops open a block
// of their own, which lets a nested loop declare another variable called iterator; once the inner
// block closes, the name means the outer iterator again and iterator_next advances the right loop.
TEST(CCode, Statements)
{
    // The expression that reads variable a; generated code repeats it wherever the value is
    // needed, so it is spliced into many rows.
    const std::string a = "callbacks->variable(userdata,\"a\",1)";
    const std::string b = "callbacks->variable(userdata,\"b\",1)";
    // The failure call has an integer type although it jumps away and never returns. It can thus
    // stand in one arm of a conditional beside a number, while rows that need a value pointer wrap
    // it in transfer_integer.
    const std::string fail = "tessa_rin_failed(callbacks,userdata,failure,\"Zero division error\")";
    // Each line of the expected C on a line of its own, the variables in it, and the literals split where an escape or
    // a trigraph must end: as the generated code reads.
    // clang-format off
    struct Row
    {
        // Printed when the row fails, to tell which construct differs.
        const char *what;
        // The template source; it must not contain a NUL, since body() receives it as a C string.
        // The case with a NUL therefore follows after the loop.
        const char *source;
        // A std::string, because many rows are put together from the fragments above. Lengths in
        // it count the bytes before escaping: the first row's text is 13 bytes although its
        // literal is much longer.
        std::string expected;
    } rows[] = {
        {"escapes, with the length before escaping", "a\n\t\"'\\\r\a\b\v\f\x80z",
         "callbacks->write(userdata,\"a\\n\\t\\\"\\'\\\\\\r\\a\\b\\v\\f\x80z\",13);\n"},
        {"an empty string literal", "{$x = ''}{''}", "callbacks->assign_string(userdata,\"x\",1,NULL,0);\n"
                                                     "callbacks->write(userdata,NULL,0);\n"},
        {"doubles with 15 decimals", "{1.5}{$x = 0.1}{-2.25 + 1}",
         "callbacks->output_double(userdata,1.500000000000000);\n"
         "callbacks->assign_double(userdata,\"x\",1,0.100000000000000);\n"
         "callbacks->output_double(userdata,((-2.250000000000000)+1.000000000000000));\n"},
        {"integer arithmetic wraps through unsigned numbers", "{5 - -3}",
         "callbacks->output_integer(userdata,((int64_t)((uint64_t)5-(uint64_t)(-3))));\n"},
        {"the double divisor is written again after its test", "{2.5 / $b}",
         "callbacks->output_double(userdata,(2.500000000000000/((callbacks->to_double(userdata," + b +
             ")) == 0 ? " + fail + " : (callbacks->to_double(userdata," + b + ")))));\n"},
        {"values are divided twice", "{$a / $b}",
         "callbacks->output(userdata,(callbacks->divide(userdata," + a + "," + b +
             ") == NULL ? callbacks->transfer_integer(userdata," + fail + ") : callbacks->divide(userdata," + a +
             "," + b + ")),1);\n"},
        {"integer division wraps at the smallest integer", "{7 / 2}",
         "callbacks->output_integer(userdata,tessa_rin_quotient(7,((2) == 0 ? " + fail + " : (2))));\n"},
        {"not of a comparison", "{not $a == $b}",
         "callbacks->output_boolean(userdata,(!(callbacks->strcmp(userdata,callbacks->to_string(userdata," + a +
             "), callbacks->size(userdata," + a + "),callbacks->to_string(userdata," + b +
             "), callbacks->size(userdata," + b + ")) == 0)));\n"},
        {"a comparison under and", "{if $a == 1 and $b}x{/if}",
         "if (((callbacks->to_integer(userdata," + a + ")==1)&callbacks->to_boolean(userdata," + b +
             "))){\ncallbacks->write(userdata,\"x\",1);\n}\n"},
        {"orderings by side", "{$a > 1}{2.5 <= 3}",
         "callbacks->output_boolean(userdata,(callbacks->to_double(userdata," + a + ")>1));\n"
         "callbacks->output_boolean(userdata,(2.500000000000000<=3));\n"},
        {"parameters are appended first to last", "{$a|cat:'-':1:2.5:true}",
         "callbacks->output(userdata,callbacks->modify_variable(userdata," + a +
             ",callbacks->modifier(userdata,\"cat\",3),callbacks->params_append_boolean(userdata,callbacks->"
             "params_append_double(userdata,callbacks->params_append_integer(userdata,callbacks->params_append_"
             "string(userdata,callbacks->create_params(userdata,4),\"-\",1),1),2.500000000000000),1)),1);\n"},
        {"a chain, raw turning escaping off", "{$a|raw|upper}",
         "callbacks->output(userdata,callbacks->modify_variable(userdata,callbacks->modify_variable(userdata," +
             a + ",callbacks->modifier(userdata,\"raw\",3),NULL),callbacks->modifier(userdata,\"upper\",5),NULL),"
             "0);\n"},
        {"members", "{$a.b}{$a[1]}{$a[$b]}{$a['k']}",
         "callbacks->output(userdata,callbacks->member(userdata," + a + ",\"b\",1),1);\n"
         "callbacks->output(userdata,callbacks->member_at(userdata," + a + ",1),1);\n"
         "callbacks->output(userdata,callbacks->member_at_value(userdata," + a + "," + b + "),1);\n"
         "callbacks->output(userdata,callbacks->member(userdata," + a + ",\"k\",1),1);\n"},
        {"the smallest integer", "{-9223372036854775807 - 1 == $a}",
         "callbacks->output_boolean(userdata,(((int64_t)((uint64_t)(-9223372036854775807)-(uint64_t)1))=="
         "callbacks->to_integer(userdata," + a + ")));\n"},
        {"nested loops, each in its own block", "{foreach $a as $k => $v}{foreach $b as $w}.{/foreach}{/foreach}",
         "{\n"
         "void *iterator = callbacks->create_iterator(userdata," + a + ");\n"
         "while (callbacks->valid_iterator(userdata,iterator)) {\n"
         "callbacks->assign(userdata,\"k\",1,callbacks->iterator_key(userdata,iterator));\n"
         "callbacks->assign(userdata,\"v\",1,callbacks->iterator_value(userdata,iterator));\n"
         "{\n"
         "void *iterator = callbacks->create_iterator(userdata," + b + ");\n"
         "while (callbacks->valid_iterator(userdata,iterator)) {\n"
         "callbacks->assign(userdata,\"w\",1,callbacks->iterator_value(userdata,iterator));\n"
         "callbacks->write(userdata,\".\",1);\n"
         "callbacks->iterator_next(userdata,iterator);\n"
         "}\n"
         "}\n"
         "callbacks->iterator_next(userdata,iterator);\n"
         "}\n"
         "}\n"},
        {"a loop with else", "{foreach $a as $v}.{foreachelse}-{/foreach}",
         "{\n"
         "void *iterator = callbacks->create_iterator(userdata," + a + ");\n"
         "if (!callbacks->valid_iterator(userdata,iterator)) {\n"
         "callbacks->write(userdata,\"-\",1);\n"
         "} else {\n"
         "while (callbacks->valid_iterator(userdata,iterator)) {\n"
         "callbacks->assign(userdata,\"v\",1,callbacks->iterator_value(userdata,iterator));\n"
         "callbacks->write(userdata,\".\",1);\n"
         "callbacks->iterator_next(userdata,iterator);\n"
         "}\n"
         "}\n"
         "}\n"},
        {"if and else", "{if $a}x{else}y{/if}",
         "if (callbacks->to_boolean(userdata," + a + ")){\ncallbacks->write(userdata,\"x\",1);\n}else{\n"
         "callbacks->write(userdata,\"y\",1);\n}\n"},
        {"a match", "{if $a =~ 'b'}x{/if}",
         "if (tessa_rin_matched(callbacks,userdata,failure,callbacks->regex(userdata,callbacks->to_string(userdata," +
             a + "), callbacks->size(userdata," + a + "),\"b\",1))){\ncallbacks->write(userdata,\"x\",1);\n}\n"},
    };
    // A failed row does not stop the loop, so one run reports every construct that changed.
    for (const Row &row : rows)
        EXPECT_EQ(body(row.source), row.expected) << row.what;
    // The explicit length 6 keeps the NUL: x, NUL, 1, ?, ? and =. The NUL is written with three
    // octal digits, as a shorter \0 would take the following 1 as part of the escape. The second
    // question mark gets a backslash because two of them before = form a trigraph.
    EXPECT_EQ(body(std::string("x\0" "1?" "?=", 6)), "callbacks->write(userdata,\"x\\0001?\\?=\",6);\n")
        << "NUL before a digit, and no trigraph";
    // clang-format on
}

// An octal escape ends after three digits at most, so \000 followed by 7 stays two characters.
// Bytes without a named escape, such as 0xff and 0x01, pass through unchanged.
TEST(CCode, Quoting)
{
    // The literals are split where an escape or a trigraph must end.
    // clang-format off
    EXPECT_EQ(QuotedString(std::string("\0\0" "7", 3)), "\\000\\0007");
    // Every question mark after the first is escaped, so no two of them ever stand next to each
    // other.
    EXPECT_EQ(QuotedString("?" "?" "?"), "?\\?\\?");
    // clang-format on
    EXPECT_EQ(QuotedString("\xff\x01"), "\xff\x01");
}

// Operations no template text reaches: they write after the finished text.
TEST(CCode, OperationsNoTreeAsksFor)
{
    using namespace Tessarin::Internal;
    // Constructing the object already generates the complete text, so operations called afterwards
    // append behind its last line.
    CCode code(Buffer("", 2));
    const LiteralVariable variable(new Token("a"));
    // Writes a pair, the text and its size separated by a comma, ready to be two arguments of one
    // call such as strcmp.
    code.variable(&variable);
    EXPECT_TRUE(code.text().ends_with("const char *mode = \"raw\";\ncallbacks->to_string(userdata,callbacks->"
                                      "variable(userdata,\"a\",1)), callbacks->size(userdata,callbacks->variable("
                                      "userdata,\"a\",1))"))
        << code.text();
    // A variable's type is not known when the template is compiled, so there is no append function
    // to choose for it.
    Parameters parameters;
    parameters.append(new LiteralVariable(new Token("x")));
    try
    {
        code.parameters(&parameters);
        // Reached only if the parameter list was accepted.
        ADD_FAILURE();
    }
    catch (const Tessarin::CompileError &error)
    {
        EXPECT_STREQ(error.what(), "Compile error: Unknown typed values are currently unsupported");
    }
}

// Both failures come from the constructor, so no CCode object exists afterwards.
TEST(CCode, Failures)
{
    // The plus sign has no right operand, which is a syntax error.
    EXPECT_THROW(CCode(Buffer("{$a +}", 2)), Tessarin::CompileError);
    // Each level of a repeated divisor doubles the text: it is refused before it exhausts memory.
    std::string deep = "{1";
    // Builds 1 / (1 / (1 ... with 40 divisions, each one inside the divisor of the one before. As
    // a divisor is written twice, the innermost number would appear 2^40 times, about 1.1 million
    // million.
    for (int i = 0; i < 40; ++i)
        deep += " / (1";
    // Closes the 40 parentheses opened by the loop, so the source is well formed and is refused
    // for its size alone.
    deep += std::string(40, ')') + "}";
    EXPECT_THROW(CCode(Buffer(deep, 2)), Tessarin::CompileError);
}

} // namespace
