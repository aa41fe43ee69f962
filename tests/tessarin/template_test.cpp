/*
 * Compiles templates and renders them through the Template class, comparing the output with exact
 * texts. The shared render table goes through render, which reduces a success or an exception to
 * one string. The other tests hold on to a compiled template to check what must survive between
 * renderings: reuse after a failure, untouched data, filters that apply to one call, and use by
 * several threads. The last test feeds hand-built nodes to Bytecode to reach errors that ordinary
 * template texts do not trigger.
 */
#include "tessarin/buffer.h"
#include "tessarin/bytecode.h"
#include "tessarin/compileerror.h"
#include "tessarin/data.h"
#include "tessarin/modifier.h"
#include "tessarin/modifierexpression.h"
#include "tessarin/runtimeerror.h"
#include "tessarin/template.h"
#include "tessarin/variable.h"

#include "rendercases.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using Tessarin::Buffer;
using Tessarin::Data;
using Tessarin::Template;
using Tessarin::VariantValue;

namespace
{

using RenderCases::Case;
using RenderCases::cases;
using RenderCases::fill;

/// The output, or the text of the exception the template threw while compiling or rendering.
std::string render(const std::string &text, int64_t version, const char *escaping = nullptr)
{
    // Compilation happens inside the try as well, so a syntax error and a failed rendering come
    // back in the same form.
    try
    {
        Data data;
        fill(data);
        const Template compiled(Buffer(text, version));
        // Only a null escaping falls back to the encoding the template declares for itself, which
        // is raw when it has no such tag.
        return compiled.process(data, escaping ? escaping : compiled.encoding());
    }
    catch (const std::runtime_error &error)
    {
        // The prefix separates a thrown message from output that happens to have the same words.
        // Both exception types are caught here because they derive from std::runtime_error.
        return std::string("!") + error.what();
    }
}

TEST(Templates, Renders)
{
    for (const Case &row : cases)
        for (const int64_t version : {1, 2})
        {
            // A version of 0 runs the row twice, once for each syntax; otherwise only the matching
            // pass counts.
            if (row.version != 0 && row.version != version) continue;
            const std::string result = render(row.text, version, row.escaping);
            const std::string expected = row.expected;
            // A failure may say more than its start.
            if (expected.starts_with("!RunTimeError: date_format"))
                EXPECT_TRUE(result.starts_with(expected)) << row.what << " (v" << version << "): " << result;
            else
                EXPECT_EQ(result, expected) << row.what << " (v" << version << ")";
        }
}

TEST(Templates, Properties)
{
    struct Row
    {
        const char *text;
        bool personalized;
        const char *encoding;
    } rows[] = {
        {"", false, "raw"},
        {"text", false, "raw"},
        {"{1 + 2}{'x'|upper}", false, "raw"},
        {"{$a}", true, "raw"},
        {"{if $a.b}x{/if}", true, "raw"},
        {"{escape}x", false, "html"},
        {"{mode=json}{$a}", true, "json"},
    };
    for (const Row &row : rows)
    {
        const Template compiled(Buffer(row.text, 2));
        EXPECT_EQ(compiled.personalized(), row.personalized) << row.text;
        EXPECT_EQ(compiled.encoding(), row.encoding) << row.text;
        // compile returns C source text, of which only the opening include line is checked here.
        EXPECT_TRUE(compiled.compile().starts_with("#include <tessarin/callbacks.h>\n")) << row.text;
    }
    try
    {
        // The object is never used, as construction alone must throw. Two newlines precede the
        // tag, so the reported line is 3.
        Template(Buffer("x\n\n{foreach}", 1));
        ADD_FAILURE();
    }
    catch (const Tessarin::CompileError &error)
    {
        EXPECT_EQ(error.line(), 3);
    }
}

/// A template stays usable after a failed rendering, and the data is never changed.
TEST(Templates, RendersAgainAfterAFailure)
{
    // Prints $n, then overwrites it before dividing, so a value left over from one rendering would
    // show in the next.
    const Template compiled(Buffer("{$n}{$n = 1}{$n / $d}", 2));
    Data data;
    data.assign("n", VariantValue(int64_t(4)));
    data.assign("d", VariantValue(int64_t(0)));
    EXPECT_THROW(compiled.process(data, "raw"), Tessarin::RunTimeError);
    Data other;
    other.assign("n", VariantValue(int64_t(4)));
    other.assign("d", VariantValue(int64_t(2)));
    // The first tag prints 4, then $n becomes 1, and 1 / 2 is 0 in integer division, which gives
    // "40".
    EXPECT_EQ(compiled.process(other, "raw"), "40");
    // The assignment inside the template affects the rendering only; the caller's data still holds
    // 4.
    EXPECT_EQ(other.value("n", 1)->toInteger(), 4);

    std::vector<Template> kept;
    kept.push_back(Template(Buffer("{escape}{$n}<", 2)));
    kept.push_back(Template(Buffer("{$n}", 2)));
    // Replaces an already compiled template by a moved one. The result "4", without the trailing
    // "<" of the old text, shows that both code and encoding were taken over.
    kept[0] = std::move(kept[1]);
    EXPECT_EQ(kept[0].process(other, kept[0].encoding()), "4");
}

/// A value filter rewrites what values write out, after the escaping and also raw, and leaves the template's text.
TEST(Templates, FilterRewritesValuesOnly)
{
    const Template compiled(Buffer("<{$a}>\t{$b|raw}|{$a|upper}|{$n}", 2));
    Data data;
    data.assign("a", VariantValue(std::string("x\ny")));
    data.assign("b", VariantValue(std::string("p&q")));
    data.assign("n", VariantValue(int64_t(7)));
    // Changes the text in place, swapping newlines and ampersands for a hash.
    const Template::Filter mark = [](std::string &text)
    {
        for (char &c : text)
            if (c == '\n' || c == '&') c = '#';
    };
    // The filter sees the value after its modifiers: "x\ny" through upper is "X\nY" and then
    // becomes "X#Y".
    EXPECT_EQ(compiled.process(data, "raw", mark), "<x#y>\tp#q|X#Y|7");
    EXPECT_EQ(compiled.process(data, "html", mark), "<x#y>\tp#q|X#Y|7");
    // Rendering once more without a filter shows that the earlier one was not kept by the
    // template.
    EXPECT_EQ(compiled.process(data, "raw"), "<x\ny>\tp&q|X\nY|7");
}

TEST(Templates, LongLoop)
{
    VariantValue::List items;
    for (int64_t i = 0; i < 10000; ++i)
        items.emplace_back(i);
    Data data;
    data.assign("items", VariantValue(std::move(items)));
    // $sum is overwritten in each round, not accumulated. The last item has key 9999 and value
    // 9999, hence 19998.
    const Template compiled(Buffer("{foreach $items as $k => $v}{$sum = $v + $k}{/foreach}{$sum}", 2));
    EXPECT_EQ(compiled.process(data, "raw"), "19998");

    // A statement of some 900 registers, more than a rendering keeps on its stack.
    std::string sum = "{1";
    // 299 additions to the leading 1 make 300, and the chain stays well below the accepted depth
    // of 999.
    for (int i = 0; i < 299; ++i)
        sum.append(" + $one");
    sum.append("}");
    data.assign("one", VariantValue(int64_t(1)));
    EXPECT_EQ(Template(Buffer(sum, 2)).process(data, "raw"), "300");
}

/// One template, several threads, each with data of its own (run under the sanitizers).
TEST(Templates, SeveralThreadsAtOnce)
{
    const Template compiled(Buffer("{escape}{foreach $list as $k => $v}{$k}={$v|upper};{/foreach}"
                                   "{$id * 2}{if $name =~ 'b'}[{$name|replace:'b':'&'}]{/if}",
                                   2));
    std::vector<std::thread> threads;
    // Sized before the threads start, so it never reallocates under them. Each thread writes only
    // its own element, which makes a lock unnecessary.
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int round = 0; round < 200; ++round)
                {
                    Data data;
                    data.assign("id", VariantValue(int64_t(t)));
                    data.assign("name", VariantValue("abc"));
                    data.assign("list", VariantValue({VariantValue("x"), VariantValue(std::to_string(t))}));
                    // For t = 3 this is "0=X;1=3;6[a&amp;c]": the replacement puts an ampersand
                    // into "abc", and the html escaping then applies to the modified value.
                    const std::string expected =
                        "0=X;1=" + std::to_string(t) + ";" + std::to_string(t * 2) + "[a&amp;c]";
                    // Failures are only counted here and checked after the join, so the threads
                    // share no test state.
                    if (compiled.process(data, compiled.encoding()) != expected) ++failures[t];
                }
            });
    for (auto &thread : threads)
        thread.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;
}

} // namespace

namespace
{

/// An expression that generates nothing, as a faulty node would.
class Silent : public Tessarin::Internal::Expression
{
public:
    // Claims to be an Integer, so that writing it asks for the integer conversion below.
    Type type() const override { return Integer; }
    void toInteger(Tessarin::Internal::Generator *) const override {}
};

TEST(Templates, GenerationFailures)
{
    using namespace Tessarin::Internal;
    Bytecode bytecode(Buffer("", 2));
    const Silent silent;
    try
    {
        // The node leaves no operand behind, so the write finds nothing to take and must report
        // that instead of continuing.
        bytecode.write(&silent);
        ADD_FAILURE();
    }
    catch (const Tessarin::RunTimeError &error)
    {
        EXPECT_STREQ(error.what(), "RunTimeError: Internal stack is empty");
    }
    Parameters parameters;
    // A variable as a modifier parameter is refused by the grammar, as in {$a|truncate:$n}, so the
    // list has to be built by hand to reach this check.
    parameters.append(new LiteralVariable(new Token("x")));
    try
    {
        bytecode.parameters(&parameters);
        ADD_FAILURE();
    }
    catch (const Tessarin::CompileError &error)
    {
        EXPECT_STREQ(error.what(), "Compile error: Unknown typed values are currently unsupported");
        EXPECT_EQ(error.line(), -1);
    }
}

} // namespace
