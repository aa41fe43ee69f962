/*
 * Checks how a data set stores, owns, finds and copies template variables, callbacks and
 * modifiers, and also tests source buffers and the texts of the error classes. The helpers look up
 * a variable by name and give its pointer, its text or the seconds of $smarty.now, so a test can
 * compare identity as well as content. Ownership is shown by Counted, whose destructor raises a
 * counter in the test; modifiers are Named objects told apart by address. These counters and
 * modifiers are locals of the test and must be declared before the data set that refers to them.
 */
#include "tessarin/buffer.h"
#include "tessarin/compileerror.h"
#include "tessarin/data.h"
#include "tessarin/modifier.h"
#include "tessarin/modifiers.h"
#include "tessarin/numericvalue.h"
#include "tessarin/runtimeerror.h"
#include "tessarin/stringvalue.h"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>

using Tessarin::Data;
using Tessarin::VariantValue;

namespace
{

// Yields the data set's own pointer, so a test can compare identity; null stands for a name that
// is not set.
const Tessarin::Value *variable(const Data &data, const char *name)
{
    return data.value(name, strlen(name));
}

// The text "(none)" keeps a missing variable apart from one whose text is empty.
std::string text(const Data &data, const char *name)
{
    const Tessarin::Value *value = variable(data, name);
    return value ? value->toString() : "(none)";
}

// Gives the seconds of the built-in variable, 0 when "smarty" was replaced by a plain text, and -1
// when there is no "smarty" at all.
int64_t now(const Data &data)
{
    const Tessarin::Value *smarty = variable(data, "smarty");
    return smarty ? smarty->member("now", 3).toNumeric() : -1;
}

class Named : public Tessarin::Modifier
{
public:
    explicit Named(const char *name) : _name(name) {}
    VariantValue modify(const Tessarin::Value &, const std::vector<VariantValue> &) const override { return _name; }

private:
    // Only the pointer is kept, so the name must outlive the modifier; the tests pass string
    // literals.
    const char *_name;
};

/// Counts its own destruction, to show who owns what.
class Counted : public Tessarin::StringValue
{
public:
    Counted(int &deaths) : StringValue("counted"), _deaths(deaths) {}
    ~Counted() override { ++_deaths; }

private:
    int &_deaths;
};

} // namespace

TEST(Data, Smarty)
{
    const Data data;
    const Tessarin::Value *smarty = variable(data, "smarty");
    ASSERT_NE(smarty, nullptr);
    EXPECT_TRUE(data.contains(smarty));
    // The clock is read before and after the lookup, so the seconds seen must lie between both
    // readings even if the second changes meanwhile.
    const time_t before = time(nullptr);
    const int64_t seen = now(data);
    EXPECT_GE(seen, before);
    EXPECT_LE(seen, time(nullptr));
    // Only the three bytes "now" name the time.
    EXPECT_NE(dynamic_cast<const Tessarin::NumericValue *>(smarty->member("now", 3).get()), nullptr);
    // Names that are longer or shorter than "now" give an empty value, not a null one. With size
    // 3, "nowadays" is cut to "now" and matches.
    EXPECT_EQ(smarty->member("today", 5).toString(), "");
    EXPECT_EQ(smarty->member("no", 2).toNumeric(), 0);
    EXPECT_EQ(smarty->member("nowadays", 8).toNumeric(), 0);
    EXPECT_GE(smarty->member("nowadays", 3).toNumeric(), seen);
    // Indexed by a key, as a template writes $smarty.now.
    EXPECT_GE(smarty->member(VariantValue("now")).toNumeric(), seen);

    Data replaced;
    replaced.assign("smarty", "mine");
    EXPECT_EQ(text(replaced, "smarty"), "mine");
    EXPECT_EQ(now(replaced), 0);
}

TEST(Data, Variables)
{
    Data data;
    Tessarin::StringValue kept("kept by the caller");
    // Each setter returns the data set itself, which makes chaining possible. assignValue stores
    // the caller's pointer as it is and must not free it, since kept is a local object.
    EXPECT_EQ(&data.assign("a", VariantValue(1)).assign("b", "two").assignValue("c", &kept), &data);
    EXPECT_EQ(text(data, "a"), "1");
    EXPECT_EQ(text(data, "b"), "two");
    EXPECT_EQ(variable(data, "c"), &kept);
    EXPECT_EQ(variable(data, "d"), nullptr);
    // Names are read up to the size given and to a NUL byte, whichever comes first.
    EXPECT_EQ(data.value("ab", 1), variable(data, "a"));
    EXPECT_EQ(data.value("a\0b", 3), variable(data, "a"));

    const VariantValue shared("shared");
    data.assign("e", shared);
    EXPECT_EQ(variable(data, "e"), shared.get());
    EXPECT_TRUE(data.contains(shared.get()));
    EXPECT_TRUE(data.contains(&kept));
    // Identity, not equal content.
    const VariantValue same("shared");
    EXPECT_FALSE(data.contains(same.get()));
    EXPECT_FALSE(data.contains(nullptr));

    // A null value is ignored in both forms: the call still returns the data set, and "a" keeps
    // its earlier 1.
    Tessarin::Value *none = nullptr;
    EXPECT_EQ(&data.assignManaged("a", none), &data);
    EXPECT_EQ(&data.assignManaged("a", std::shared_ptr<Tessarin::Value>()), &data);
    EXPECT_EQ(text(data, "a"), "1");
}

TEST(Data, Ownership)
{
    int deaths = 0;
    {
        Data data;
        data.assignManaged("x", new Counted(deaths));
        const Tessarin::Value *first = variable(data, "x");
        // The replaced value lives on with the data: a rendering may still hold its pointer.
        data.assignManaged("x", new Counted(deaths));
        EXPECT_EQ(deaths, 0);
        EXPECT_EQ(first->toString(), "counted");
        // The replaced value is still alive, but it no longer counts as contained.
        EXPECT_FALSE(data.contains(first));

        auto shared = std::make_shared<Counted>(deaths);
        std::shared_ptr<Tessarin::Value> value = shared;
        data.assignManaged("y", value);
        // Once both outer pointers are dropped, only the data set's own share keeps the value
        // alive.
        value.reset();
        shared.reset();
        EXPECT_EQ(deaths, 0);
        EXPECT_EQ(text(data, "y"), "counted");
    }
    // Two raw pointers and one shared pointer make three objects; a count of 3 means each died
    // once, with the data set.
    EXPECT_EQ(deaths, 3);
}

TEST(Data, Callbacks)
{
    int calls = 0;
    Data data;
    // Both callbacks raise one counter, so the texts show which lookup ran a callback: the first
    // "cached" gives 1, the second repeats it without a call, and "fresh" then gives 2 and 3.
    data.callback(
            "cached", [&calls] { return VariantValue(int64_t(++calls)); }, true)
        .callback(
            "fresh", [&calls] { return VariantValue(int64_t(++calls)); }, false);
    EXPECT_EQ(text(data, "cached"), "1");
    EXPECT_EQ(text(data, "cached"), "1");
    EXPECT_EQ(text(data, "fresh"), "2");
    EXPECT_EQ(text(data, "fresh"), "3");
    EXPECT_TRUE(data.contains(variable(data, "fresh")));
}

TEST(Data, Modifiers)
{
    Named mine("mine"), other("other");
    Data data;
    EXPECT_EQ(data.modifier("mine", 4), nullptr);
    EXPECT_EQ(&data.modifier("mine", &mine), &data);
    EXPECT_EQ(data.modifier("mine", 4), &mine);
    EXPECT_EQ(data.modifier("MINE", 4), nullptr);
    // A later registration under the same name wins here, unlike in the built-in table.
    data.modifier("mine", &other);
    EXPECT_EQ(data.modifier("mine", 4), &other);
    // Only this data set has it.
    EXPECT_EQ(Data().modifier("mine", 4), nullptr);
}

TEST(Data, BuiltinTable)
{
    Named upper("upper"), first("first"), second("second"), md5("md5");
    // The second list counts only when the last argument is true. The size is 2 because "x" is
    // entered once although it is given twice.
    const Tessarin::Internal::BuiltinModifiers without({{"upper", &upper}, {"x", &first}, {"x", &second}},
                                                       {{"md5", &md5}}, false);
    EXPECT_EQ(without.find("upper"), &upper);
    // Registering never replaces a name.
    EXPECT_EQ(without.find("x"), &first);
    EXPECT_EQ(without.find("md5"), nullptr);
    EXPECT_EQ(without.find("Upper"), nullptr);
    EXPECT_EQ(without.size(), 2u);
    const Tessarin::Internal::BuiltinModifiers with({{"upper", &upper}}, {{"md5", &md5}, {"upper", &second}}, true);
    EXPECT_EQ(with.find("md5"), &md5);
    EXPECT_EQ(with.find("upper"), &upper);
    // Nothing named "raw": that name means unescaped output.
    EXPECT_EQ(Data().modifier("raw", 3), nullptr);
}

TEST(Data, CopyAndMove)
{
    Named mine("mine");
    int deaths = 0;
    auto source = std::make_unique<Data>();
    source->assignManaged("owned", new Counted(deaths)).assign("n", 7).modifier("mine", &mine);
    const Tessarin::Value *owned = variable(*source, "owned");

    // The copy must be taken before the move, which leaves the source without variables, modifiers
    // and even "smarty".
    Data copy(*source);
    auto moved = std::make_unique<Data>(std::move(*source));
    EXPECT_EQ(variable(*source, "owned"), nullptr);
    EXPECT_EQ(variable(*source, "smarty"), nullptr);
    EXPECT_EQ(source->modifier("mine", 4), nullptr);
    // Each has its own state, so either may outlive the source.
    source.reset();
    for (const Data *data : {&copy, moved.get()})
    {
        EXPECT_EQ(variable(*data, "owned"), owned);
        EXPECT_EQ(text(*data, "owned"), "counted");
        EXPECT_EQ(text(*data, "n"), "7");
        EXPECT_EQ(data->modifier("mine", 4), &mine);
        EXPECT_GT(now(*data), 0);
        EXPECT_TRUE(data->contains(variable(*data, "smarty")));
    }
    // Each data set has its own built-in "smarty", while "owned" is one object shared by both.
    EXPECT_NE(variable(copy, "smarty"), variable(*moved, "smarty"));
    // A copy shares the owned values and adds its own from then on.
    copy.assign("n", 8);
    EXPECT_EQ(text(*moved, "n"), "7");
    moved.reset();
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(text(copy, "owned"), "counted");

    // A "smarty" the user assigned is a variable like any other and is copied as it is.
    Data replaced;
    replaced.assign("smarty", "mine");
    EXPECT_EQ(text(Data(replaced), "smarty"), "mine");
}

TEST(Sources, Buffer)
{
    // The size is given because the text holds a NUL byte: four bytes before it, the NUL and four
    // after it make nine, and the buffer must keep them all.
    const std::string text("{$a}\0tail", 9);
    const Tessarin::Buffer buffer(text, 2);
    EXPECT_EQ(buffer.version, 2);
    EXPECT_STREQ(buffer.name(), "");
    EXPECT_FALSE(buffer.library());
    EXPECT_EQ(std::string(buffer.data(), buffer.size()), text);
    const Tessarin::Buffer part(text.data(), 4, 1);
    EXPECT_EQ(std::string(part.data(), part.size()), "{$a}");
    EXPECT_EQ(part.version, 1);
}

TEST(Errors, Texts)
{
    const Tessarin::CompileError plain("unexpected end");
    EXPECT_STREQ(plain.what(), "Compile error: unexpected end");
    // Without a line number, line() gives -1 and the message leaves the line out.
    EXPECT_EQ(plain.line(), -1);
    const Tessarin::CompileError located("unknown tag", 12);
    EXPECT_STREQ(located.what(), "Compile error at line 12: unknown tag");
    EXPECT_EQ(located.line(), 12);
    const Tessarin::RunTimeError failure("division by zero");
    EXPECT_STREQ(failure.what(), "RunTimeError: division by zero");
    const std::runtime_error &base = failure;
    EXPECT_STREQ(base.what(), "RunTimeError: division by zero");
    EXPECT_THROW(throw Tessarin::Modifier::NoModification(), std::exception);
}
