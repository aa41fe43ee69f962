/*
 * Supplies one fixed set of variables and a table of template texts with the exact result expected
 * from each. The templates refer to the variables by name, so changing a value in fill changes
 * what several rows must produce. An expected text that starts with an exclamation mark stands for
 * the message of a thrown exception instead of output. A row can also narrow itself to one syntax
 * version or ask for a named escaping.
 */
#pragma once
// The render table of the interpreted back end, which the C back end is checked against too.
#include "tessarin/data.h"
#include "tessarin/variantvalue.h"

#include <cstdint>
#include <limits>
#include <string>

namespace RenderCases
{

using Tessarin::Data;
using Tessarin::VariantValue;

// Expects a Data without earlier assignments. Names such as nosuch and u must stay unassigned
// here, because rows depend on them reading as null.
inline void fill(Data &data)
{
    // Holds an ampersand, angle brackets and a space, so html and url escaping leave visibly
    // different results: url turns it into A%26B+%3Cx%3E.
    data.assign("name", VariantValue("A&B <x>"));
    // Contains two kinds of character that json must escape, the double quote and the newline.
    data.assign("quote", VariantValue("say \"hi\"\n"));
    data.assign("n", VariantValue(int64_t(7)));
    // A negative dividend shows the rounding direction: -7 / 2 gives -3 and -7 % 2 gives -1, so
    // division truncates toward zero and the remainder takes the sign of the dividend.
    data.assign("m", VariantValue(int64_t(-7)));
    // The cast matters most here, since a bare 0 is also a null pointer constant and could match a
    // pointer overload.
    data.assign("z", VariantValue(int64_t(0)));
    // A text on purpose: dividing 2.5 by it must still report division by zero, so the zero check
    // has to work on the converted number.
    data.assign("zs", VariantValue("0.0"));
    data.assign("one", VariantValue(int64_t(1)));
    // 2.5 is exact in binary, so 7 + 2.5 gives 9.5 without a rounding error to allow for.
    data.assign("d", VariantValue(2.5));
    data.assign("s", VariantValue("abc"));
    // Has the length of s and differs only in the last character, so a comparison of lengths alone
    // would wrongly call the two equal.
    data.assign("t", VariantValue("abd"));
    // Lets two texts differ in length by exactly 256, a difference that disappears if a comparison
    // keeps only the low 8 bits of the lengths.
    data.assign("long", VariantValue(std::string(256, 'a')));
    // The one int64_t without a positive counterpart. Dividing it by -1 overflows in plain C++, so
    // the rows pin the wrapped quotient and a remainder of 0.
    data.assign("min", VariantValue(std::numeric_limits<int64_t>::min()));
    // Mixes integers and a text, with valid indexes 0 to 2. Index 1 gives "two", while index -1
    // gives nothing rather than counting from the end.
    data.assign("list", VariantValue({VariantValue(int64_t(1)), VariantValue("two"), VariantValue(int64_t(3))}));
    data.assign("map", VariantValue({{"a", VariantValue(int64_t(1))}, {"b", VariantValue("x y")}}));
    // The List type is spelled out because bare braces would not say that a list is meant.
    data.assign("empty", VariantValue(VariantValue::List()));
}

// An aggregate whose last two members have defaults, so a row may stop after the expected text. A
// row that names an escaping has to write the version before it, as 0 when both versions apply.
struct Case
{
    // Printed when a row fails, in place of the template text, so it should identify the row by
    // itself.
    const char *what;
    const char *text;
    // Compared in full, apart from the date_format row, where only the start has to match. Output
    // written before a runtime failure must not appear: "before{1 / 0}after" expects the message
    // alone.
    const char *expected;
    /// 0 for both syntax versions.
    int version = 0;
    // Null means that the template's own encoding is used; any other value is passed on as given
    // and overrides that encoding.
    const char *escaping = nullptr;
};

// Rows are independent, as each rendering gets freshly filled data, so their order is free. Some
// expectations need tracing. In "assignment hides data", $n prints 7, then 5 after the assignment,
// then 6 for $n + 1, giving 756. In "orderings", '10' > 9 compares numbers, $s < 1 takes "abc" as
// 0, and 2 >= 2.5 fails, leaving abcd. Doubles keep at most five decimals and lose trailing zeros,
// so 0.000001 prints as 0. Being inline, the array can be included by several sources without
// duplicate definitions.
inline const Case cases[] = {
    {"empty template", "", ""},
    {"text alone", "plain text", "plain text"},
    // Division and remainder by zero: the output before it is gone.
    {"integer division by zero", "before{1 / 0}after", "!RunTimeError: Division by zero"},
    {"double division by zero", "before{2.5 / 0.0}", "!RunTimeError: Division by zero"},
    {"double divisor -0.0", "{2.5 / -0.0}", "!RunTimeError: Division by zero"},
    {"remainder by zero", "before{7 % 0}", "!RunTimeError: Division by zero"},
    {"values, divisor zero", "before{$n / $z}", "!RunTimeError: Division by zero"},
    {"values, double divisor zero", "{$d / $zs}", "!RunTimeError: Division by zero"},
    {"values, remainder by zero", "{$n % $z}", "!RunTimeError: Division by zero"},
    {"value remainder by a zero literal", "{$n % 0}", "!RunTimeError: Division by zero"},
    {"the divisor is checked before the dividend", "{if ($s =~ '(') / 0 == 1}x{/if}", "!RunTimeError: Division by zero",
     2},
    {"7 / 2", "{7 / 2}", "3"},
    {"-7 / 2", "{-7 / 2}", "-3"},
    {"7.0 / 2", "{7.0 / 2}", "3.5"},
    {"-7 % 2", "{-7 % 2}", "-1"},
    {"7.5 % 2 is an integer remainder", "{7.5 % 2}", "1"},
    {"values 7 / 2", "{$n / 2}", "3"},
    {"values -7 / 2", "{$m / 2}", "-3"},
    {"values 2.5 / 2", "{$d / 2}", "1.25"},
    {"values -7 % 2", "{$m % 2}", "-1"},
    {"values 7 + 2.5", "{$n + $d}", "9.5"},
    {"values 7 - 10", "{$n - 10}", "-3"},
    {"INT64_MIN", "{$min}", "-9223372036854775808"},
    {"INT64_MIN literal / -1 wraps", "{-9223372036854775808 / -1}", "-9223372036854775808"},
    {"INT64_MIN literal % -1", "{-9223372036854775808 % -1}", "0"},
    {"INT64_MIN value / -1 wraps", "{$min / -1}", "-9223372036854775808"},
    {"INT64_MIN value % -1", "{$min % -1}", "0"},
    {"INT64_MIN - 1 wraps", "{$min - 1}", "9223372036854775807"},
    // And and or evaluate both sides.
    {"false and fails", "{if false and 1 / 0 == 1}x{/if}", "!RunTimeError: Division by zero"},
    {"true or fails", "{if true or $n / $z == 1}x{/if}", "!RunTimeError: Division by zero"},
    {"and", "{if $n and $s}y{/if}{if $n and $z}n{/if}", "y"},
    {"or", "{if $z or $s}y{/if}{if $z or ''}n{/if}", "y"},
    // Regular expressions, second syntax only.
    {"regex matches somewhere", "{if $s =~ 'b'}yes{/if}{if $s =~ '^b'}no{/if}", "yes", 2},
    {"invalid regex", "a{if $s =~ '('}yes{/if}", "!RunTimeError: Invalid regular expression", 2},
    {"invalid regex bracket", "{if $s =~ '['}yes{/if}", "!RunTimeError: Invalid regular expression", 2},
    {"a failure between pattern and match frees the pattern", "{if $list[1 % 0] =~ 'b'}yes{/if}",
     "!RunTimeError: Division by zero", 2},
    {"no regex operator in the first syntax", "{if $s =~ 'b'}yes{/if}", "!Compile error at line 1: Syntax error", 1},
    // Escaping.
    {"raw by default", "{$name}", "A&B <x>"},
    {"escape tag", "{escape}{$name}", "A&amp;B &lt;x&gt;"},
    {"escape a filter", "{escape}{$name|upper}", "A&amp;B &lt;X&gt;"},
    {"raw alone", "{escape}{$name|raw}", "A&B <x>"},
    {"raw first", "{escape}{$name|raw|upper}", "A&B <X>"},
    {"raw last", "{escape}{$name|upper|raw}", "A&B <X>"},
    {"raw between", "{escape}{$name|lower|raw|upper}", "A&B <X>"},
    {"a value expression is escaped", "{escape}{$name + 0}", "0"},
    {"a member is escaped", "{escape}{$map.b}{$list[1]|cat:'<'}", "x ytwo&lt;"},
    {"a string literal is not", "{escape}{'<b>'}", "<b>"},
    {"numbers and booleans are not escaped", "{escape}{1 < 2}{1.5}{3}", "true1.53"},
    {"json", "{mode=json}{$quote}", "say \\\"hi\\\"\\n"},
    {"url", "{mode=url}{$name}", "A%26B+%3Cx%3E"},
    {"html by name", "{$name}", "A&amp;B &lt;x&gt;", 0, "html"},
    {"unknown escaping", "{escape}{$name}", "A&B <x>", 0, "nosuch"},
    {"empty escaping", "{escape}{$name}", "A&B <x>", 0, ""},
    // Loops.
    {"list", "{foreach $list as $v}[{$v}]{/foreach}", "[1][two][3]"},
    {"in form", "{foreach $v in $list}{$v}{/foreach}", "1two3"},
    {"keys of a list", "{foreach $list as $i => $v}{$i}:{$v} {/foreach}", "0:1 1:two 2:3 "},
    {"map", "{foreach $map as $k => $v}{$k}={$v};{/foreach}", "a=1;b=x y;"},
    {"else over a number", "{foreach $n as $v}x{foreachelse}none{/foreach}", "none"},
    {"else over an unknown name", "{foreach $nosuch as $v}x{foreachelse}none{/foreach}", "none"},
    {"else over an empty list", "{foreach $empty as $v}x{foreachelse}none{/foreach}", "none"},
    {"else over a text", "{foreach $v in $s}x{foreachelse}none{/foreach}", "none"},
    {"no else when it runs", "{foreach $list as $v}.{foreachelse}none{/foreach}", "..."},
    {"nested", "{foreach $list as $a}{foreach $map as $k => $b}{$a}{$k} {/foreach}{/foreach}",
     "1a 1b twoa twob 3a 3b "},
    {"the value stays after the loop", "{foreach $list as $v}.{/foreach}{$v}", "...3"},
    {"a loop variable hides data", "{foreach $list as $n}.{/foreach}{$n}", "...3"},
    // Assignments and names.
    {"assignment hides data", "{$n}{$n = 5}{$n}{$n + 1}", "756"},
    {"assign tag", "{assign 'x' to $name}{$name|upper}", "X"},
    {"assign a member", "{$x = $list[1]}{$x}", "two"},
    {"assign a double and a boolean", "{$x = 1.5}{$y = 1 == 1}{$x}{$y}", "1.5true"},
    {"assign over a loop", "{foreach $list as $v}{$last = $v}{/foreach}{$last}", "3"},
    {"unknown names are null", "[{$nosuch}{$nosuch.x}{$nosuch[1]}]{$nosuch|default:'d'}", "[]d"},
    {"an unknown name assigned later", "{$u}{$u = 'set'}{$u}", "set"},
    {"members", "{$map.b}|{$map['a']}|{$list[1]}|{$list[$one]}|{$map.nosuch}|{$list[-1]}", "x y|1|two|two||"},
    // Number and boolean texts.
    {"doubles", "{1.5} {2.0} {100.0} {-0.25} {123456.789012} {0.000001}", "1.5 2 100 -0.25 123456.78901 0"},
    {"double arithmetic", "{1.5 * 2} {$d * 2} {0.1 + 0.2}", "3 5 0.3"},
    {"booleans", "{1 == 1} {1 == 2} {(true)} {not $z} {(1 == 1) and false}", "true false true true false"},
    // Comparisons.
    {"text with a value", "{if 'abc' == $s}eq{/if}{if $s != $t}ne{/if}", "eqne"},
    {"text with an integer compares integers", "{if '12abc' == 12}y{/if}", "y"},
    {"lengths differ by 256", "{if $long == ''}eq{else}ne{/if}{if $long == $long}eq{/if}", "neeq"},
    {"orderings", "{if $n > 6.5}a{/if}{if '10' > 9}b{/if}{if $s < 1}c{/if}{if $n <= 7}d{/if}{if 2 >= 2.5}e{/if}",
     "abcd"},
    {"a filter against an integer does not compile", "{$s|count == 1}", "!Non-default integer implementation called"},
    {"a filter against a double or a value compiles", "{$s|strlen == 3.0}{$s|upper == $s}", "truefalse"},
    {"else and elseif", "{if $z}a{elseif $n == 7}b{else}c{/if}{if $z}a{elseif $z}b{else}c{/if}", "bc"},
    // Modifiers.
    {"modifier with parameters", "{$s|cat:'-':1:2.5:true}", "abc-12.5true"},
    {"an unknown modifier passes its input", "{$s|nosuch}", "abc"},
    {"a chain of modifiers", "{$s|upper|cat:'!'|lower}", "abc!"},
    {"a failing modifier fails the rendering", "x{$s|date_format:'%Y'}", "!RunTimeError: date_format"},
    // Compile errors.
    {"syntax error on line 1", "{$n +}", "!Compile error at line 1: Syntax error"},
    {"unknown token", "{if}", "!Compile error at line 1: Unknown token"},
    {"syntax error on line 3", "a\nb\n{$n +}", "!Compile error at line 3: Syntax error"},
};

} // namespace RenderCases
