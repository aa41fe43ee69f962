/*
 * Checks that templates built by gcc into shared objects behave as they do in the interpreter, and
 * covers opening failures, lifetime, threads, exceptions and strict C. Most tests take one path: a
 * Buffer becomes a Template, compile() gives its C text, build() makes an object of it, and a
 * second Template opens that object through LibrarySource and is run with process(). The temporary
 * directory is declared before the templates that open objects in it, so the files outlast them.
 * render() turns a failure into text, which lets output and errors be compared as plain strings.
 */
#include "tessarin/buffer.h"
#include "tessarin/data.h"
#include "tessarin/modifier.h"
#include "tessarin/runtimeerror.h"
#include "tessarin/source.h"
#include "tessarin/template.h"

#include "libraries.h"
#include "rendercases.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using Tessarin::Buffer;
using Tessarin::Data;
using Tessarin::Template;
using Tessarin::Value;
using Tessarin::VariantValue;

namespace
{

using Libraries::build;
using Libraries::LibrarySource;

/// The output, or "!" and the text of the failure.
std::string render(const Template &compiled, const Data &data, const char *escaping)
{
    // Only std::runtime_error becomes text. A std::bad_alloc or std::logic_error passes through to
    // the test, so a modifier's logic_error is reported here only if the library has turned it
    // into a run-time error first.
    try
    {
        // A null escaping selects the encoding the template itself declares, while a name
        // overrides it for this call.
        return compiled.process(data, escaping ? escaping : compiled.encoding());
    }
    catch (const std::runtime_error &error)
    {
        // The mark keeps a failure apart from a template that happens to print the same words.
        // Output written before the failure is not part of the result, so two renderings that fail
        // alike compare equal whatever they wrote first.
        return std::string("!") + error.what();
    }
}

// One template with the settings it is rendered under; both the shared render table and the extra
// list below are brought into this form.
struct Sample
{
    std::string what;
    // Held as a std::string because a template may contain a NUL byte, at which a C string would
    // end.
    std::string text;
    // In the lists, 0 stands for both syntax versions and is expanded to one sample for 1 and one
    // for 2. A sample handed to Buffer has 1 or 2 here, never 0.
    int64_t version;
    const char *escaping;
};

// Beyond the render table: parameters of every kind, precedence, texts C must quote, numbers
// C must spell, and several failures in one rendering.
const Sample more[] = {
    {"parameters of every kind", "{$s|cat:'x':-1:-2.5:false:''}{$s|truncate:2:'':true}{$s|cat:1.0e400}", 0, nullptr},
    {"a parameter with escapes", "{$s|cat:'a\\'b\"c\\\\'}{$s|replace:'b':\"\\n\"}", 0, nullptr},
    {"not of a comparison", "{not $s == $t}{if not $n == 7}x{else}y{/if}{not $z and $n}{not ($z and $n)}", 0, nullptr},
    {"a comparison under and", "{if $s == $t and $n}x{else}y{/if}{if $s == $s and $one}x{/if}", 0, nullptr},
    {"or under and", "{$n == 7 or $z == 1 and $s}{$n == 1 or $z}", 0, nullptr},
    {"text C must quote",
     std::string("a\0"
                 "1b?"
                 "?=c\"'\\\t\r\n\x7f\xc3\xa9{$s}",
                 19),
     0, nullptr},
    {"string literals",
     "{'it\\'s'}{\"two\\nlines\"}{'?"
     "?/'}",
     0, nullptr},
    {"numbers", "{9223372036854775807 + 1}{$min * -1}{5 - -3}{2.5 - -0.5}{0.1 + 0.2 == 0.3}", 0, nullptr},
    {"a double beyond 15 decimals", "{1 / 0.00000000000000001}{0.1234567890123456789 * 10}", 0, nullptr},
    {"the first of several failures", "{$s|date_format:'%Y'}{1 / 0}{$list[1 / 0]}", 0, nullptr},
    {"a failure in a loop", "{foreach $list as $v}{$v}{$v / $z}{/foreach}", 0, nullptr},
    {"members by text", "{$map[$s]}{$map['']}{$nosuch[$s]}{$map[$map.a]}", 0, nullptr},
    {"escaped output", "{escape}{$name}{$name|cat:'<'}{$name + 1}", 0, nullptr},
    {"a match of a member", "{if $map.b =~ '^x'}m{/if}{if $s =~ $t}n{/if}", 2, nullptr},
};

/// Every template of the corpus renders the same through the interpreter and through a shared
/// object built from its C text, with and without unwind tables.
TEST(Libraries, RenderAsTheInterpreterDoes)
{
    // Rows with version 0 are added twice, once for each version, and the others once. For
    // example, a row of version 2 is skipped in the pass for 1 and added in the pass for 2.
    std::vector<Sample> samples;
    for (const RenderCases::Case &row : RenderCases::cases)
        for (const int64_t version : {1, 2})
            if (row.version == 0 || row.version == version)
                samples.push_back({row.what, row.text, version, row.escaping});
    for (const Sample &sample : more)
        for (const int64_t version : {1, 2})
            if (sample.version == 0 || sample.version == version)
                samples.push_back({sample.what, sample.text, version, sample.escaping});

    // These three vectors run in parallel: index i names the interpreted template, its sample and
    // its C text, and later also the object built from that text.
    std::vector<std::unique_ptr<Template>> interpreted;
    // Points into samples, which must not grow from here on, since a reallocation would leave
    // these pointers dangling.
    std::vector<const Sample *> compiled;
    std::vector<std::string> texts;
    for (const Sample &sample : samples)
        try
        {
            auto compiledTemplate = std::make_unique<Template>(Buffer(sample.text, sample.version));
            // Both steps that may throw, the constructor and compile(), come before anything is
            // appended, so a rejected sample leaves none of the three vectors longer than the
            // others.
            texts.push_back(compiledTemplate->compile());
            interpreted.push_back(std::move(compiledTemplate));
            compiled.push_back(&sample);
        }
        catch (const std::runtime_error &)
        {
            // Text that does not compile has no C text.
        }
    // Rejected samples are skipped silently above, so this bound stops the test from passing on a
    // corpus that has mostly failed to compile. It counts samples after the expansion by version.
    ASSERT_GT(compiled.size(), 150u);

    Data data;
    RenderCases::fill(data);
    for (const char *flags : {"", "-fno-asynchronous-unwind-tables"})
    {
        // A new directory for each set of flags, because build() names its objects t0.so, t1.so
        // and so on and would otherwise write over those of the previous pass.
        const Fixtures::TempDir dir("tessarin-libraries");
        const std::vector<std::string> objects = build(dir, texts, flags);
        for (size_t i = 0; i < compiled.size(); ++i)
        {
            const Sample &sample = *compiled[i];
            const std::string where = sample.what + " (v" + std::to_string(sample.version) + ", " + flags + ")";
            // Opened and closed again within one pass of the loop, so the objects are not all held
            // open together.
            const Template library{LibrarySource(objects[i])};
            EXPECT_EQ(library.personalized(), interpreted[i]->personalized()) << where;
            EXPECT_EQ(library.encoding(), interpreted[i]->encoding()) << where;
            std::string expected = render(*interpreted[i], data, sample.escaping);
            // The one difference the two back ends have.
            if (expected == "!RunTimeError: Division by zero") expected = "!RunTimeError: Zero division error";
            // The C text is printed on a mismatch, since the temporary directory and its sources
            // do not outlive the test.
            EXPECT_EQ(render(library, data, sample.escaping), expected) << where << "\n" << texts[i];
        }
    }
}

TEST(Libraries, OpeningFailures)
{
    const Fixtures::TempDir dir("tessarin-libraries");
    // Returns a plain word when opening succeeds, so a library accepted by mistake shows up as a
    // readable mismatch with the expected message.
    const auto failure = [](const std::string &path) -> std::string
    {
        try
        {
            Template compiled{LibrarySource(path)};
            return "opened";
        }
        catch (const std::runtime_error &error)
        {
            return error.what();
        }
    };
    EXPECT_EQ(failure(dir / "missing.so"),
              dir / "missing.so" + ": cannot open shared object file: No such file or directory");
    // Has both variables but not the function, so the missing symbol can only be show_template.
    const std::string noFunction = build(dir, "int personalized = 0;\nconst char *mode = \"raw\";\n");
    EXPECT_EQ(failure(noFunction), noFunction + ": undefined symbol: show_template");
    // This object lacks personalized as well as mode, yet the error must name mode: personalized
    // is optional, as the Properties test shows.
    const std::string noMode = build(dir, "void show_template(void *callbacks, void *userdata) {}\n");
    EXPECT_EQ(failure(noMode), noMode + ": undefined symbol: mode");
}

TEST(Libraries, Properties)
{
    const Fixtures::TempDir dir("tessarin-libraries");
    std::string text = Template(Buffer("{escape}hello", 2)).compile();
    // The count 22 is the length of this line with its newline. If the generated text no longer
    // held exactly this line, find() would give npos and erase() would throw std::out_of_range, so
    // the test cannot go on with an unchanged text.
    text.erase(text.find("int personalized = 0;\n"), 22);
    const std::string path = build(dir, text);
    {
        const Template library{LibrarySource(path)};
        EXPECT_TRUE(library.personalized()) << "an object that does not say is personalised";
        EXPECT_EQ(library.encoding(), "html");
        EXPECT_EQ(library.compile(), "");
        // The call asks for raw although the template declares html, so the argument has to win
        // over the encoding stored in the object.
        EXPECT_EQ(library.process(Data(), "raw"), "hello");
        // With RTLD_NOLOAD, dlopen loads nothing and gives a handle only if the object is already
        // in the process.
        void *again = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        ASSERT_NE(again, nullptr) << "open while the template lives";
        // The successful dlopen above took a reference of its own. Without giving it back, the
        // object would stay loaded after the template is gone and the null check below would fail.
        dlclose(again);
    }
    EXPECT_EQ(dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD), nullptr) << "closed with its template";
}

/// A library keeps nothing of a rendering: threads render one at once, each with its own data.
TEST(Libraries, SeveralThreadsAtOnce)
{
    const Fixtures::TempDir dir("tessarin-libraries");
    const Template library{LibrarySource(
        build(dir, Template(Buffer("{foreach $l as $v}{$v * $n}{$x = $v}{/foreach}{$x}{$n / 0}", 2)).compile()))};
    // Shared by both rounds and never reset, so the expected totals are 8 * 100 = 800 after the
    // first and 1600 after the second.
    std::atomic<int> right{0};
    // Eight threads, a hundred renderings each, each with data of its own.
    const auto everywhere = [&right](const auto &rendering)
    {
        std::vector<std::thread> threads;
        // The thread number is captured by value because the loop changes t while earlier threads
        // are still running; it also serves as the value of n, so that data mixed up between
        // threads would show in the output.
        for (int t = 0; t < 8; ++t)
            threads.emplace_back(
                [&, t]
                {
                    for (int i = 0; i < 100; ++i)
                    {
                        Data data;
                        data.assign("n", VariantValue(int64_t(t)));
                        data.assign("l", VariantValue({VariantValue(int64_t(1)), VariantValue(int64_t(2))}));
                        if (rendering(data, t)) ++right;
                    }
                });
        // Joining all threads before returning makes the count final when it is read, and keeps
        // the captured references valid for as long as a thread uses them.
        for (std::thread &thread : threads)
            thread.join();
    };
    everywhere(
        [&](const Data &data, int)
        {
            try
            {
                library.process(data, "raw");
                // The template ends in a division by zero, so a rendering that returns normally
                // counts as wrong.
                return false;
            }
            catch (const Tessarin::RunTimeError &error)
            {
                return std::string(error.what()) == "RunTimeError: Zero division error";
            }
        });
    EXPECT_EQ(right, 800);
    const Template output{
        LibrarySource(build(dir, Template(Buffer("{foreach $l as $v}{$v * $n}{/foreach}", 2)).compile()))};
    // With l holding 1 and 2, thread 3 has to get 1 * 3 and 2 * 3, that is "36".
    everywhere([&](const Data &data, int t)
               { return output.process(data, "raw") == std::to_string(t) + std::to_string(2 * t); });
    EXPECT_EQ(right, 1600);
}

// A modifier that always fails: with std::bad_alloc, which has to reach the caller as it is, or
// with std::logic_error, which has to come out as a RunTimeError with the same text.
class Throwing : public Tessarin::Modifier
{
public:
    explicit Throwing(bool memory) : _memory(memory) {}
    VariantValue modify(const Value &, const std::vector<VariantValue> &) const override
    {
        if (_memory) throw std::bad_alloc();
        throw std::logic_error("cannot");
    }

private:
    bool _memory;
};

/// No exception crosses the C frames of an object built without unwind tables: not the
/// division of a library built from the older text, which calls throw_exception, nor a
/// modifier's exception.
TEST(Libraries, FailuresWithoutUnwindTables)
{
    const Fixtures::TempDir dir("tessarin-libraries");
    // What throw_exception returns would be the divisor of 7 in this C expression, so with z at 0
    // the callback must neither throw through the C frame nor return zero.
    const std::string older = build(dir,
                                    "#include <tessarin/callbacks.h>\n"
                                    "void show_template(struct tessa_rin_callbacks *callbacks, void *userdata) {\n"
                                    "callbacks->write(userdata,\"a\",1);\n"
                                    "callbacks->output_integer(userdata,(7/((callbacks->to_integer(userdata,"
                                    "callbacks->variable(userdata,\"z\",1))) == 0 ? callbacks->throw_exception("
                                    "userdata, \"Zero division error\") : (callbacks->to_integer(userdata,"
                                    "callbacks->variable(userdata,\"z\",1))))));\n"
                                    "}\n"
                                    "int personalized = 1;\n"
                                    "const char *mode = \"raw\";\n",
                                    "-fno-asynchronous-unwind-tables");
    Data data;
    data.assign("z", VariantValue(int64_t(0)));
    data.assign("s", VariantValue("x"));
    Throwing memory(true), logic(false);
    // The modifiers are registered by address, so both objects must live through every rendering
    // that uses this data.
    data.modifier("memory", &memory).modifier("logic", &logic);
    EXPECT_EQ(render(Template(LibrarySource(older)), data, nullptr), "!RunTimeError: Zero division error");

    // Sources built into this directory must differ: build() names the kept object after a hash of
    // text and flags, and copy_file throws if that name already exists.
    const auto object = [&](const char *source)
    { return build(dir, Template(Buffer(source, 2)).compile(), "-fno-asynchronous-unwind-tables"); };
    // Both the modifier and the division would fail here, and the first failure is the one that
    // must be reported.
    EXPECT_EQ(render(Template(LibrarySource(object("a{$s|logic}{1 / $z}"))), data, nullptr), "!RunTimeError: cannot");
    const Template exhausted{LibrarySource(object("a{$s|memory}{foreach $s as $v}.{/foreach}"))};
    EXPECT_THROW(exhausted.process(data, "raw"), std::bad_alloc);
    // Empty data has neither s nor the memory modifier, so the same library, after its failure,
    // must now give only the literal text.
    EXPECT_EQ(exhausted.process(Data(), "raw"), "a") << "usable afterwards";
}

/// The C text builds cleanly under a strict standard mode with warnings as errors.
TEST(Libraries, StrictC)
{
    const Fixtures::TempDir dir("tessarin-libraries");
    // The parameter of cat contains a trigraph, split here so that this source has none itself.
    // Under -std=c99 gcc replaces trigraphs, and -Wall warns of them, so the generated C must
    // spell the characters another way.
    const std::string text = Template(Buffer("{foreach $a as $k => $v}{if $v =~ 'x' and not $k}{$v / 2 % 3}{$k|cat:"
                                             "'?"
                                             "?='}{/if}{foreachelse}{2.5 / $b}{/foreach}{$c = $a.b}",
                                             2))
                                 .compile();
    // A warning becomes an error and leaves no object, and then at the latest copy_file in build()
    // throws because its source file is absent.
    EXPECT_NO_THROW(build(dir, text, "-std=c99 -pedantic -Wall -Wextra -Wno-unused-parameter -Werror -O2"));
}

} // namespace
