/*
 * Parses template texts and checks the resulting trees, mostly by letting a Recorder write the
 * generator calls down as nested text. Precedence, grouping and type conversions then become
 * visible in one string that a table row can state. Parsing and generation are separate steps that
 * can each fail, and generated folds the outcome of both into its return value. Tests of the mode,
 * the personalized flag or the node types call parse and inspect the tree itself. The last tests
 * explore how deep a tree may become and whether such trees can be handled with little stack.
 */
#include "tessarin/compileerror.h"
#include "tessarin/recorder.h"
#include "tessarin/statement.h"
#include "tessarin/syntaxtree.h"
#include "tessarin/variable.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <stdexcept>
#include <string>

using namespace Tessarin::Internal;

namespace
{

// Keeps the tree together with its outcome. Statement and expression pointers taken from the tree
// are used only while this object lives.
struct Parsed
{
    SyntaxTree tree;
    // Empty means that parsing succeeded. It is set on failure and never cleared, so a Parsed
    // serves for one parse only.
    std::string error;
};

// Turns a CompileError into text and lets other exceptions through to the test framework. It fills
// the caller's object in place, so the tree need not be copied or moved, and the tree can still be
// queried after a failure.
void parse(Parsed &parsed, const std::string &text, int64_t version)
{
    try
    {
        // Callers often pass a temporary string that is gone when this function returns, yet they
        // generate from the tree afterwards. The tree therefore must not keep pointers into the
        // text.
        parsed.tree.parse(text.data(), text.size(), version);
    }
    catch (const Tessarin::CompileError &error)
    {
        parsed.error = error.what();
    }
}

/// The recorded generation, or the compile error.
std::string generated(const std::string &text, int64_t version = 2)
{
    Parsed parsed;
    parse(parsed, text, version);
    // A failed parse leaves nothing worth generating, so its message, which carries a line number,
    // becomes the result.
    if (!parsed.error.empty()) return parsed.error;
    Recorder recorder;
    try
    {
        // The statements are null for an empty template; the recorded text then stays empty.
        if (parsed.tree.statements()) parsed.tree.statements()->generate(&recorder);
    }
    catch (const Tessarin::CompileError &error)
    {
        // Some texts parse but ask a node for a conversion it lacks, such as {not $a + 1}.
        // Whatever was recorded before the exception is dropped, and only the message is returned.
        return error.what();
    }
    return recorder.text;
}

// The second member holds either a complete recording or a complete error message, since generated
// returns both in the same way.
struct Case
{
    const char *text;
    const char *generated;
};

// Grouping is read from the nesting: {$a + $b * $c} records pmul inside pplus, so the product
// binds tighter, and {$a - $b - $c} records a pminus as the left operand of another, so chains
// group to the left. Conversions appear as wrappers: {$a == 1} records int($a) because the other
// side is an integer. The default second syntax is needed here for the =~ operator.
TEST(Grammar, Expressions)
{
    // A minus directly after an operand is the operator, so {$a -2} subtracts 2, while after an
    // operator it is the sign of a number, so {$a*-2} multiplies by -2. The sign may stand apart
    // from its digits, as in {1 - - 2}, but it belongs to number literals only, which is why {-
    // $a} and {-(1)} are rejected. Literal texts are converted during generation by their leading
    // number: '12abc' == 12 records eq(12,12).
    const Case cases[] = {
        // precedence and left associativity
        {"{$a + $b * $c}", "write(pplus($a,pmul($b,$c)))"},
        {"{$a * $b + $c}", "write(pplus(pmul($a,$b),$c))"},
        {"{$a - $b - $c}", "write(pminus(pminus($a,$b),$c))"},
        {"{$a / $b % $c}", "write(imod(idiv(int($a),int($b)),int($c)))"},
        {"{($a - $b) * $c}", "write(pmul(pminus($a,$b),$c))"},
        {"{1 + 2 * 3}", "write(iplus(1,imul(2,3)))"},
        {"{1 + 2.5}", "write(dplus(1d,2.5d))"},
        {"{$a == $b == $c}", "write(eq(eq(str($a),str($b)),bool($c)))"},
        {"{$a == 1 and $b}", "write(and(eq(int($a),1),bool($b)))"},
        {"{$a < 1 + 2}", "write(lt(dbl($a),iplus(1,2)))"},
        {"{$a < $b == $c > 1}", "write(eq(lt(dbl($a),dbl($b)),gt(dbl($c),1)))"},
        {"{$a >= 'x' != $b <= 2}", "write(ne(ge(dbl($a),0),le(dbl($b),2)))"},
        {"{$a or $b and $c}", "write(or(bool($a),and(bool($b),bool($c))))"},
        {"{$a and $b or $c}", "write(or(and(bool($a),bool($b)),bool($c)))"},
        {"{$a =~ 'x' == $b}", "write(eq(regex(str($a),'x'),bool($b)))"},
        {"{$a == 'x' =~ $b}", "Compile error: Default internal toString implementation called"},
        {"{$a + $b % 2}", "write(pplus($a,pmod(int($b),2)))"},
        // not binds looser than comparisons, tighter than and/or
        {"{not $a and $b}", "write(and(not(bool($a)),bool($b)))"},
        {"{not $a == $b}", "write(not(eq(str($a),str($b))))"},
        {"{not $a + 1}", "Compile error: Default internal toBoolean implementation called"},
        {"{not $a < 1 + 2}", "write(not(lt(dbl($a),iplus(1,2))))"},
        {"{$a == not $b}", "write(eq(bool($a),not(bool($b))))"},
        {"{not not $a}", "write(not(not(bool($a))))"},
        // minus signs
        {"{1 + -2}", "write(iplus(1,-2))"},
        {"{-2 * 3}", "write(imul(-2,3))"},
        {"{$a -2}", "write(pminus($a,pint(2)))"},
        {"{$a*-2}", "write(pmul($a,pint(-2)))"},
        {"{$a - -2.5}", "write(dminus(dbl($a),-2.5d))"},
        {"{- $a}", "Compile error at line 1: Syntax error"},
        {"{-(1)}", "Compile error at line 1: Syntax error"},
        {"{1 - - 2}", "write(iminus(1,-2))"},
        {"{1 - - - 2}", "Compile error at line 1: Syntax error"},
        // filters bind tighter than operators and chain to the left
        {"{$a + $b|x}", "write(pplus($a,mods($b|x)))"},
        {"{$a|x|y}", "outf(mods(mods($a|x)|y))"},
        {"{$a|x.b[1]}", "out(mods($a|x).b[1])"},
        {"{$a|x:1.b}", "out(mods($a|x(1)).b)"},
        {"{$a|truncate:10:'...'}", "outf(mods($a|truncate(10,'...')))"},
        {"{$a|f:true:-1:2.5:'s'|g}", "outf(mods(mods($a|f(1,-1,2.5d,'s'))|g))"},
        {"{$a|truncate:$n}", "Compile error at line 1: Syntax error"},
        {"{$a|f:(1)}", "Compile error at line 1: Syntax error"},
        {"{'x'|upper}", "outf(mods(pstr('x')|upper))"},
        {"{-1|abs}", "outf(mods(pstr('-1')|abs))"},
        {"{($a)|x}", "Compile error at line 1: Syntax error"},
        {"{$a|x == 1.5}", "write(eq(d(mods($a|x)),1.5d))"},
        {"{$a|x == $b|y}", "write(eq(s(mods($a|x)),s(mods($b|y))))"},
        {"{if $a|x}y{/if}", "if(b(mods($a|x))){raw(y)}"},
        // members and values in each form
        {"{$a.b.c}", "out($a.b.c)"},
        {"{$a[$b][1]['k']}", "out($a[$b][1]['k'])"},
        {"{$a[1 + 1]}", "out($a[iplus(1,1)])"},
        {"{'s' + 1}", "write(pplus(pstr('s'),pint(1)))"},
        {"{(true) + (1 == 1)}", "Compile error: Default internal toPointer implementation called"},
        {"{(true)}", "write(1)"},
        {"{(false) + 1.5}", "write(dplus(0d,1.5d))"},
        {"{'12abc' == 12}", "write(eq(12,12))"},
        {"{' 2.5x' == 2.5}", "write(eq(2.5d,2.5d))"},
        {"{'' and 'x'}", "write(and(0,1))"},
        {"{2.9 == 2}", "write(eq(2.9d,2d))"},
        // literals beyond 64 bits saturate, an infinite double too
        {"{99999999999999999999 + -99999999999999999999}", "write(iplus(9223372036854775807,-9223372036854775808))"},
        {"{1.0e400 % -1.0e400}", "write(imod(9223372036854775807,-9223372036854775808))"},
        {"{2.9 % -2.9}", "write(imod(2,-2))"},
        {"{$x = 1 + 2 * 3}", "assign(x,iplus(1,imul(2,3)))"},
        {"{assign $a to $b}", "assign(b,$a)"},
        {"{assign 'v' to $b}", "assign(b,'v')"},
        {"{$x = $a == 1}", "assign(x,eq(int($a),1))"},
    };
    // The row's text is added to a failure, and the loop goes on, so one run shows all the rows
    // that differ.
    for (const Case &row : cases)
        EXPECT_EQ(generated(row.text), row.generated) << row.text;
}

// Runs with the first syntax version. An elseif has no record of its own: {if $a}x{elseif
// $b}y{else}z{/if} becomes an if inside the else branch, so long chains nest to the right. A
// foreach records source, key and value, and the key place stays empty when only one name is
// given.
TEST(Grammar, Statements)
{
    // Blocks need content, so {if $a}{/if} is a syntax error. A brace followed by a space is plain
    // text, which keeps { $a } as written. The mode and escape tags are accepted only at the very
    // start; even one space before {escape} makes it a syntax error.
    const Case cases[] = {
        {"a{$b}c", "raw(a)out($b)raw(c)"},
        {"{if $a}x{/if}", "if(bool($a)){raw(x)}"},
        {"{if $a}x{else}y{/if}", "if(bool($a)){raw(x)}else{raw(y)}"},
        {"{if $a}x{elseif $b}y{else}z{/if}", "if(bool($a)){raw(x)}else{if(bool($b)){raw(y)}else{raw(z)}}"},
        {"{if $a}x{elseif $b}y{elseif $c}z{/if}",
         "if(bool($a)){raw(x)}else{if(bool($b)){raw(y)}else{if(bool($c)){raw(z)}}}"},
        {"{if $a}{if $b}x{/if}{/if}", "if(bool($a)){if(bool($b)){raw(x)}}"},
        {"{foreach $v in $list}{$v}{/foreach}", "foreach($list,,v){out($v)}"},
        {"{foreach $list as $v}{$v}{/foreach}", "foreach($list,,v){out($v)}"},
        {"{foreach $map as $k => $v}{$k}{/foreach}", "foreach($map,k,v){out($k)}"},
        {"{foreach $v in $list}x{foreachelse}none{/foreach}", "foreach($list,,v){raw(x)}else{raw(none)}"},
        {"{foreach $list as $v}x{foreachelse}none{/foreach}", "foreach($list,,v){raw(x)}else{raw(none)}"},
        {"{foreach $m.a|x as $k => $v}x{foreachelse}none{/foreach}",
         "foreach(mods($m.a|x),k,v){raw(x)}else{raw(none)}"},
        {"{foreach $v in $a[0]}x{/foreach}", "foreach($a[0],,v){raw(x)}"},
        {"{foreach $v as $k}x{/foreach}", "foreach($v,,k){raw(x)}"},
        {"{foreach $v in 'x'}x{/foreach}", "Compile error at line 1: Syntax error"},
        {"{foreach $a as $k => $v => $w}x{/foreach}", "Compile error at line 1: Syntax error"},
        {"{literal}{$a}{/literal}{ldelim}", "raw({$a})raw({)"},
        {"{ $a }", "raw({ $a })"},
        {"{if $a}{/if}", "Compile error at line 1: Syntax error"},
        {"{if $a}x{else}{/if}", "Compile error at line 1: Syntax error"},
        {"{foreach $v in $l}{/foreach}", "Compile error at line 1: Syntax error"},
        {"{else}", "Compile error at line 1: Syntax error"},
        {"{/foreach}", "Compile error at line 1: Syntax error"},
        {"x{mode=html}", "Compile error at line 1: Syntax error"},
        {" {escape}x", "Compile error at line 1: Syntax error"},
        {"{$a}{escape}", "Compile error at line 1: Syntax error"},
    };
    for (const Case &row : cases)
        EXPECT_EQ(generated(row.text, 1), row.generated) << row.text;
}

// The flag follows reads, not assignments: {$x = 1} alone leaves it false, while {$x = 1}{$x} sets
// it, although the template supplies the value itself. Member access also sets it, even on a
// filtered literal such as {'x'|upper.b}.
TEST(Grammar, ModeAndPersonalised)
{
    struct Row
    {
        const char *text;
        const char *mode;
        bool personalized;
    } rows[] = {
        {"", "raw", false},
        {"abc", "raw", false},
        {"{mode=html}x", "html", false},
        {"{mode=json}{$a}", "json", true},
        {"{escape}{$a}", "html", true},
        {"{'x'|upper}{1 + 2}{-1|abs:'y'}", "raw", false},
        {"{if 1}x{else}{(true)}{/if}", "raw", false},
        {"{$x = 1}{assign 2 to $y}", "raw", false},
        {"{$x = 1}{$x}", "raw", true},
        {"{$a.b}", "raw", true},
        {"{'x'|upper.b}", "raw", true},
        {"{(1)|x}", "raw", false},
        {"{foreach $v in $l}x{/foreach}", "raw", true},
        {"{foreach $l as $v}x{/foreach}", "raw", true},
    };
    for (const Row &row : rows)
    {
        // Made anew for each row, because a message left by an earlier row would otherwise look
        // like a failure of this one.
        Parsed parsed;
        parse(parsed, row.text, 1);
        // This row alone is meant to fail, as a filter cannot follow a parenthesised expression.
        // The text is wrapped in a std::string because comparing two char pointers would compare
        // addresses.
        if (std::string(row.text) == "{(1)|x}")
        {
            EXPECT_EQ(parsed.error, "Compile error at line 1: Syntax error");
            // The flag must read false after a failed parse too.
            EXPECT_FALSE(parsed.tree.personalized());
            // Skips the checks below, which expect an empty error.
            continue;
        }
        EXPECT_EQ(parsed.error, "") << row.text;
        EXPECT_EQ(parsed.tree.mode(), row.mode) << row.text;
        EXPECT_EQ(parsed.tree.personalized(), row.personalized) << row.text;
    }
}

TEST(Grammar, EmptyTemplate)
{
    Parsed parsed;
    parse(parsed, "", 1);
    EXPECT_EQ(parsed.error, "");
    // No statement list exists at all, rather than an empty one, so code that generates from a
    // tree has to test for null first, as generated does.
    EXPECT_EQ(parsed.tree.statements(), nullptr);
    // This is the tree's own error text, separate from the message that parse stores in Parsed.
    EXPECT_EQ(parsed.tree.error(), "");
    EXPECT_EQ(parsed.tree.mode(), "raw");
    EXPECT_FALSE(parsed.tree.personalized());
}

// Checks the type a node reports before anything is generated. Operands and operator decide it
// together: $a % 2 is an Integer and $a * 2.5 a Double, while $a / 1 stays a Value because the
// type of $a is known only when rendering. A reported type does not promise that generation
// succeeds: {(true) + (1 == 1)} parses, yet fails when generated.
TEST(Grammar, TypeCodes)
{
    struct Row
    {
        const char *text;
        Expression::Type type;
    } rows[] = {
        {"{1}", Expression::Integer},
        {"{-1}", Expression::Integer},
        {"{'a'}", Expression::String},
        {"{(true)}", Expression::Boolean},
        {"{1.5}", Expression::Double},
        {"{$a}", Expression::Value},
        {"{$a.b}", Expression::Value},
        {"{$a[1]}", Expression::Value},
        {"{'a'|x}", Expression::Value},
        {"{$a|x}", Expression::Value},
        {"{not 1}", Expression::Boolean},
        {"{1 == 1}", Expression::Boolean},
        {"{1 != 1}", Expression::Boolean},
        {"{1 < 1}", Expression::Boolean},
        {"{1 <= 1}", Expression::Boolean},
        {"{1 > 1}", Expression::Boolean},
        {"{1 >= 1}", Expression::Boolean},
        {"{$a =~ 'x'}", Expression::Boolean},
        {"{1 and 1}", Expression::Boolean},
        {"{1 or 1}", Expression::Boolean},
        {"{$a % 2}", Expression::Integer},
        {"{1.5 % 2.5}", Expression::Integer},
        {"{1 + 2}", Expression::Integer},
        {"{1 - 2.5}", Expression::Double},
        {"{$a * 2.5}", Expression::Double},
        {"{$a / 1}", Expression::Value},
        {"{'a' + 1}", Expression::Value},
        {"{(true) + 1}", Expression::Value},
        {"{(1 + 2) * (3 - 4)}", Expression::Integer},
    };
    for (const Row &row : rows)
    {
        Parsed parsed;
        parse(parsed, row.text, 2);
        // Stops the test on failure, because the lines below dereference the statement list.
        ASSERT_EQ(parsed.error, "") << row.text;
        ASSERT_EQ(parsed.tree.statements()->size(), 1u);
        // Confirms that the single statement is an expression being written out and gives access
        // to that expression. The assertion that follows ends the test before a null result could
        // be used.
        const auto *statement = dynamic_cast<const ExpressionStatement *>((*parsed.tree.statements())[0]);
        ASSERT_NE(statement, nullptr) << row.text;
        EXPECT_EQ(statement->expression()->type(), row.type) << row.text;
    }
    Parsed parsed;
    parse(parsed, "{'a'|x}", 1);
    const auto *statement = dynamic_cast<const ExpressionStatement *>((*parsed.tree.statements())[0]);
    // A filter reports Value whatever it is applied to, so its source has to be inspected to see
    // that the literal kept its String type.
    const auto *filter = dynamic_cast<const Filter *>(statement->expression());
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->source()->type(), Expression::String);
    EXPECT_EQ(filter->modifiers()->size(), 1u);
}

// These texts satisfy the grammar, but a node is asked for a conversion it does not implement, and
// the default version throws. In {if 1 + 2} the condition asks the sum for a boolean; {if 1} works
// because a literal can supply one.
TEST(Grammar, GenerationErrors)
{
    const Case cases[] = {
        {"{(1 == 1) + 1.5}", "Compile error: Default internal toDouble implementation called"},
        {"{if 1 + 2}x{/if}", "Compile error: Default internal toBoolean implementation called"},
        {"{(1 == 2) + $a}", "Compile error: Default internal toPointer implementation called"},
        {"{(not $a) == 1}", "Compile error: Default internal toInteger implementation called"},
        {"{$a =~ 1 + 2}", "Compile error: Default internal toString implementation called"},
    };
    for (const Case &row : cases)
    {
        Parsed parsed;
        parse(parsed, row.text, 2);
        // Establishes that parsing succeeded, so an exception caught below can come only from
        // generate.
        ASSERT_EQ(parsed.error, "") << row.text;
        Recorder recorder;
        try
        {
            parsed.tree.statements()->generate(&recorder);
            // Reached only when generate returns normally, which is itself the failure.
            ADD_FAILURE() << row.text;
        }
        catch (const Tessarin::CompileError &error)
        {
            EXPECT_EQ(std::string(error.what()), row.generated) << row.text;
            // Generation errors carry no source line. The value -1 marks that, and the message
            // accordingly reads "Compile error:" without "at line".
            EXPECT_EQ(error.line(), -1);
        }
    }
    Parsed parsed;
    // A filter asked for an integer fails differently from the rows above, with a
    // std::runtime_error that is not a CompileError, so it needs handlers of its own.
    parse(parsed, "{$a|count == 1}", 1);
    ASSERT_EQ(parsed.error, "");
    Recorder recorder;
    try
    {
        parsed.tree.statements()->generate(&recorder);
        ADD_FAILURE() << "a filter gave an integer";
    }
    catch (const Tessarin::CompileError &)
    {
        // This handler has to come before the one for std::runtime_error. CompileError derives
        // from that class, so in the other order the general handler would catch it first and this
        // case could not be told apart.
        ADD_FAILURE() << "not a compile error";
    }
    catch (const std::runtime_error &error)
    {
        EXPECT_EQ(std::string(error.what()), "Non-default integer implementation called");
    }
}

TEST(Grammar, ErrorTexts)
{
    const Case cases[] = {
        {"x\n{$a $b}", "Compile error at line 2: Syntax error"},
        {"{escape}", "Compile error at line 1: Parse failure"},
        {"{mode=html}", "Compile error at line 1: Parse failure"},
        {"a\n{if $a}x", "Compile error at line 2: Parse failure"},
        {"{foreach $v in $l}x", "Compile error at line 1: Parse failure"},
        {"{'abc", "Compile error at line 1: Parse failure"},
        {"x{literal}y", "raw(x)"},
        {"{$a", "Compile error at line 1: Parse failure"},
        {"{$a + ", "Compile error at line 1: Parse failure"},
        {"{$a}\n\n{", "Compile error at line 3: Parse failure"},
        {"{$a}{/if}", "Compile error at line 1: Syntax error"},
        {"{$a $b", "Compile error at line 1: Syntax error"},
        {"{$a}\n{foo}", "Compile error at line 2: Unknown token"},
    };
    for (const Case &row : cases)
        EXPECT_EQ(generated(row.text, 1), row.generated) << row.text;
}

// Deep nesting has to end in an ordinary compile error. Parentheses, conditions and not fill the
// parser's stack, while chains are bounded by the depth of the tree they build.
TEST(Grammar, StackOverflow)
{
    const std::string overflow = "Compile error at line 1: Stack overflow";
    EXPECT_EQ(generated(concat("{", repeat("(", 1200), "$a", repeat(")", 1200), "}")), overflow);
    // 400 levels are enough here although 1200 parentheses are used above, because an open
    // condition occupies several stack entries.
    EXPECT_EQ(generated(concat(repeat("{if $a}", 400), "x", repeat("{/if}", 400))), overflow);
    EXPECT_EQ(generated(concat("{", repeat("not ", 1100), "$a}")), overflow);
    // Here too a level costs more than one entry, since the pending "1 +" waits beneath its
    // parenthesis.
    EXPECT_EQ(generated(concat("{", repeat("1 + (", 600), "1", repeat(")", 600), "}")), overflow);
    // Left-associative chains leave the stack short; the tree is bounded the same way.
    EXPECT_EQ(generated(concat("{$a", repeat("|x", 1000), "}")), overflow);
    // Together with the 999-link check below, this fixes the exact limit: 999 additions are
    // accepted and one more is refused.
    EXPECT_EQ(generated(concat("{1", repeat(" + 1", 1000), "}")), overflow);
    EXPECT_EQ(generated(concat("{$a", repeat(".b", 1000), "}")), overflow);
    EXPECT_EQ(generated(concat("{$a", repeat("[1]", 1000), "}")), overflow);
    // Only the first 10 characters are compared, exactly the length of "outf(mods(", which is
    // enough to tell a recording from an error message.
    EXPECT_EQ(generated(concat("{$a", repeat("|x", 999), "}")).substr(0, 10), "outf(mods(");
    EXPECT_EQ(generated(concat("{1", repeat(" + 1", 999), "}")).substr(0, 12), "write(iplus(");
    // Every depth around the bound, so the stack fills on tokens with and without text.
    for (size_t depth = 990; depth < 1010; ++depth)
    {
        // Either outcome is accepted, as the precise depth at which the stack fills is not the
        // point; a crash or any other text would be. Parentheses leave no trace in the recording,
        // so success is simply out($a).
        const std::string result = generated(concat("{", repeat("(", depth), "$a", repeat(")", depth), "}"));
        EXPECT_TRUE(result == overflow || result == "out($a)") << depth << ": " << result;
        // Dividing by 3 allows for the larger cost of a condition: depths 990 to 1009 become 330
        // to 336 nested ifs, close to the same bound.
        const std::string ifs = generated(concat(repeat("{if 1}", depth / 3), "{$a}", repeat("{/if}", depth / 3)));
        EXPECT_TRUE(ifs == overflow || ifs.substr(0, 3) == "if(") << depth << ": " << ifs.substr(0, 60);
    }
}

/// The deepest trees the parser accepts, generated and destroyed on a thread with a small stack.
TEST(Grammar, DeepestTreesOnASmallStack)
{
    std::vector<std::string> deepest;
    // the most nested conditions that still parse
    size_t levels = 400;
    // Counts down from 400, which the previous test shows to be too many, to the first number that
    // generates. Measuring the limit keeps this test valid if the cost of a condition changes.
    while (generated(concat(repeat("{if $a}", levels), "x", repeat("{/if}", levels))).substr(0, 3) != "if(")
        --levels;
    // Combines both kinds of depth: nested conditions, each with four nots, around a filter chain
    // of the greatest accepted length. Only half the measured levels are used, because the nots
    // and the inner expression need room on the parser's stack too.
    deepest.push_back(concat(repeat(concat("{if ", repeat("not ", 4), "$a}"), levels / 2), "{$a", repeat("|x", 999),
                             "}", repeat("{/if}", levels / 2)));
    deepest.push_back(concat("{$a", repeat("|x", 999), "}"));
    // The operators group to the left, so this tree descends 999 levels through left operands.
    deepest.push_back(concat("{1", repeat(" - 1", 999), "}"));
    // Descends through the operand of not instead. 990 stays below the bound, whereas the 1100
    // used in the previous test overflow.
    deepest.push_back(concat("{", repeat("not ", 990), "$a}"));
    for (const std::string &text : deepest)
    {
        // A thread function receives a single pointer, so this bundles the input with a place for
        // the result. It lives on the starting thread's stack and must stay there until the join.
        struct Work
        {
            const std::string *text;
            std::string result;
        } work{&text, {}};
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        // Sets 1 MiB, that is 1048576 bytes. Plain pthreads are used because std::thread offers no
        // way to choose the stack size.
        pthread_attr_setstacksize(&attributes, 1024 * 1024);
        pthread_t thread;
        // A failed creation has to end the test here, as the join below would otherwise use a
        // thread handle that was never set.
        ASSERT_EQ(pthread_create(
                      &thread, &attributes,
                      [](void *argument) -> void *
                      {
                          auto *work = static_cast<Work *>(argument);
                          // Parsing, generation and destruction of the tree all happen inside this
                          // call, because generated keeps the tree in a local variable. All three
                          // recursions therefore run on the small stack.
                          work->result = generated(*work->text);
                          return nullptr;
                      },
                      &work),
                  0);
        // Must come before the result is read: it guarantees that the thread has finished writing.
        pthread_join(thread, nullptr);
        pthread_attr_destroy(&attributes);
        // Also proves that the texts were accepted, since a rejected one would never reach the
        // deep recursion. Running out of stack would end the whole process instead of failing this
        // line.
        EXPECT_EQ(work.result.find("Compile error"), std::string::npos) << work.result.substr(0, 80);
    }
}

} // namespace
