/*
 * Checks JSON Patch from reading to undoing. A Patch is built from parsed JSON and throws on
 * malformed operations. It then runs either directly through Value::apply or through a Patched
 * object, which logs inverses so that revert() can restore the document. Table tests compare
 * results with equals(), so member order does not matter. The last test drives Patched with random
 * operations on a document that keeps changing under it.
 */
#include "foundation/json/document.h"
#include "foundation/json/parsed.h"
#include "foundation/json/patch.h"
#include "foundation/json/patched.h"
#include "foundation/json/pointer.h"
#include "foundation/json/value.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

using Norvander::JSON::Parsed;
using Norvander::JSON::Patch;
using Norvander::JSON::Patched;
using Norvander::JSON::Pointer;
using Norvander::JSON::Value;
using Norvander::JSON::Testing::json;

namespace
{

TEST(PatchReading, Errors)
{
    // Each text breaks one rule, and the message tells which check caught it. "Add" shows that
    // operation names are case-sensitive, and a null op or from counts as missing. In the last
    // case the first operation is valid, so checking must go on past it.
    const std::pair<const char *, const char *> cases[] = {
        {R"({"op":"add"})", "not a valid json patch"},
        {R"([1])", "not a valid patch operation"},
        {R"([{"path":"/a"}])", "type missing for operation"},
        {R"([{"op":null,"path":"/a"}])", "type missing for operation"},
        {R"([{"op":"Add","path":"/a"}])", "incorrect type for operation"},
        {R"([{"op":"add"}])", "path missing for operation"},
        {R"([{"op":"add","path":"a"}])", "Invalid JSON pointer"},
        {R"([{"op":"move","path":"/a"}])", "from missing for copy/move operation"},
        {R"([{"op":"test","path":"/a"},{"op":"copy","path":"/b","from":null}])",
         "from missing for copy/move operation"},
    };
    for (const auto &[text, message] : cases)
    {
        SCOPED_TRACE(text);
        try
        {
            // Reading happens in the constructor, so a malformed patch is refused before there is
            // a document to change.
            Patch patch(json(text));
            ADD_FAILURE() << "accepted";
        }
        catch (const std::runtime_error &error)
        {
            EXPECT_STREQ(error.what(), message);
        }
    }
}

TEST(PatchReading, Fields)
{
    Value source = json(R"([{"op":"add","path":"/a","extra":1},{"op":"copy","from":"/a","path":"/b","value":3},
                            {"op":"test","path":"/c","value":{"k":1}}])");
    Patch patch(source);
    ASSERT_EQ(patch.operations().size(), 3u);
    EXPECT_EQ(patch.operations()[0].type, Patch::Operation::Type::add);
    EXPECT_EQ(patch.operations()[0].value.type(), fjson_type_null) << "a missing value adds a null";
    EXPECT_EQ(patch.operations()[1].from.parts()[0].token(), "a");
    EXPECT_EQ(patch.operations()[1].value.type(), fjson_type_null);
    // Comparing object() compares identity: reading shares the value with the source and does not
    // clone it. Copies are made when an operation stores it, as StoredValuesAreNotShared checks.
    EXPECT_EQ(patch.operations()[2].value.object(), source.get(2)["value"].object());

    Value document = json(R"({})");
    document.apply(Patch(json(R"([{"op":"add","path":"/a"}])")));
    // Needs contains(), since reading a missing member also gives null and could not be told from
    // the null that was added.
    EXPECT_TRUE(document.contains("a"));
}

TEST(PatchApply, DirectTestsComeFirst)
{
    Value document = json(R"({"a":1})");
    // The test is listed second and expects 2 where the document has 1. Since tests run before the
    // other operations, /b is not added; in list order the document would have ended with both
    // members.
    document.apply(Patch(json(R"([{"op":"add","path":"/b","value":2},{"op":"test","path":"/a","value":2}])")));
    EXPECT_EQ(document.str(), R"({ "a": 1 })");

    // Here the test holds, so the rest runs: the remove finds nothing and is passed over, and the
    // add still takes effect. Patched::patch would fail as a whole on that remove.
    document.apply(Patch(json(R"([{"op":"remove","path":"/missing"},{"op":"add","path":"/b","value":2},
                                  {"op":"test","path":"/a","value":1}])")));
    EXPECT_TRUE(document.equals(json(R"({"a":1,"b":2})"))) << "later operations run after a failing one";
}

// RFC 6902 Appendix A, with the kind-strict test and growth by nulls of this library.
TEST(PatchApply, PublishedExamples)
{
    struct Case
    {
        const char *what;
        const char *document;
        const char *patch;
        const char *expected; // null: the undoable patch fails and nothing changes
    };
    // In A.7 taking "grass" out first leaves three elements, so index 3 is then the end. In A.14
    // "/~01" must decode to "~1"; replacing ~0 before ~1 would give "/" and find 9 instead of 10.
    // In the last case the array has one element, so indexes 1 and 2 get nulls before the value
    // lands at 3.
    const Case cases[] = {
        {"A.1 add an object member", R"({"foo":"bar"})", R"([{"op":"add","path":"/baz","value":"qux"}])",
         R"({"baz":"qux","foo":"bar"})"},
        {"A.2 add an array element", R"({"foo":["bar","baz"]})", R"([{"op":"add","path":"/foo/1","value":"qux"}])",
         R"({"foo":["bar","qux","baz"]})"},
        {"A.3 remove an object member", R"({"baz":"qux","foo":"bar"})", R"([{"op":"remove","path":"/baz"}])",
         R"({"foo":"bar"})"},
        {"A.4 remove an array element", R"({"foo":["bar","qux","baz"]})", R"([{"op":"remove","path":"/foo/1"}])",
         R"({"foo":["bar","baz"]})"},
        {"A.5 replace a value", R"({"baz":"qux","foo":"bar"})", R"([{"op":"replace","path":"/baz","value":"boo"}])",
         R"({"baz":"boo","foo":"bar"})"},
        {"A.6 move a value", R"({"foo":{"bar":"baz","waldo":"fred"},"qux":{"corge":"grault"}})",
         R"([{"op":"move","from":"/foo/waldo","path":"/qux/thud"}])",
         R"({"foo":{"bar":"baz"},"qux":{"corge":"grault","thud":"fred"}})"},
        {"A.7 move an array element", R"({"foo":["all","grass","cows","eat"]})",
         R"([{"op":"move","from":"/foo/1","path":"/foo/3"}])", R"({"foo":["all","cows","eat","grass"]})"},
        {"A.8 test success", R"({"baz":"qux","foo":["a",2,"c"]})",
         R"([{"op":"test","path":"/baz","value":"qux"},{"op":"test","path":"/foo/1","value":2}])",
         R"({"baz":"qux","foo":["a",2,"c"]})"},
        {"A.9 test error", R"({"baz":"qux"})", R"([{"op":"test","path":"/baz","value":"bar"}])", nullptr},
        {"A.10 add a nested member object", R"({"foo":"bar"})",
         R"([{"op":"add","path":"/child","value":{"grandchild":{}}}])", R"({"foo":"bar","child":{"grandchild":{}}})"},
        {"A.11 ignore unrecognised elements", R"({"foo":"bar"})",
         R"([{"op":"add","path":"/baz","value":"qux","xyz":123}])", R"({"foo":"bar","baz":"qux"})"},
        {"A.12 add to a nonexistent target", R"({"foo":"bar"})", R"([{"op":"add","path":"/baz/bat","value":"qux"}])",
         nullptr},
        {"A.14 ~ escape ordering", R"({"/":9,"~1":10})", R"([{"op":"test","path":"/~01","value":10}])",
         R"({"/":9,"~1":10})"},
        {"A.15 strings and numbers differ", R"({"/":9,"~1":10})", R"([{"op":"test","path":"/~01","value":"10"}])",
         nullptr},
        {"A.16 add an array value", R"({"foo":["bar"]})", R"([{"op":"add","path":"/foo/-","value":["abc","def"]}])",
         R"({"foo":["bar",["abc","def"]]})"},
        {"numbers of different kinds differ", R"({"n":1})", R"([{"op":"test","path":"/n","value":1.0}])", nullptr},
        {"add past the end grows with nulls", R"({"a":[1]})", R"([{"op":"add","path":"/a/3","value":2}])",
         R"({"a":[1,null,null,2]})"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        Patch patch(json(c.patch));
        Value direct = json(c.document);
        direct.apply(patch);
        Value undoable = json(c.document);
        Patched patched(undoable);
        EXPECT_EQ(patched.patch(patch), c.expected != nullptr);
        // When failure is expected, both documents must still equal the input: the direct run
        // skips what cannot be done, and the undoable run rolls back. The two agree because these
        // failing patches have a single operation.
        Value expected = json(c.expected != nullptr ? c.expected : c.document);
        EXPECT_TRUE(direct.equals(expected)) << direct.str();
        EXPECT_TRUE(undoable.equals(expected)) << undoable.str();
        EXPECT_TRUE(patched.revert().equals(json(c.document))) << undoable.str();
    }
}

TEST(Patched, PatchIsAllOrNothing)
{
    Value document = json(R"({"keep":1})");
    Patched patched(document);
    EXPECT_TRUE(patched.add(Pointer("/earlier"), Value(1)));
    // The add of /new succeeds and is undone once the remove fails. The rollback must stop where
    // the patch began, or it would take /earlier with it.
    EXPECT_FALSE(
        patched.patch(Patch(json(R"([{"op":"add","path":"/new","value":2},{"op":"remove","path":"/missing"}])"))));
    EXPECT_TRUE(document.equals(json(R"({"keep":1,"earlier":1})")));
    EXPECT_TRUE(patched.revert().equals(json(R"({"keep":1})"))) << "the earlier inverse stayed in the log";

    EXPECT_FALSE(patched.patch(Patch(json(R"([{"op":"test","path":"/keep","value":2}])"))));
}

TEST(Patched, UndoableOperations)
{
    struct Case
    {
        const char *what;
        const char *document;
        // Returns what the operation reported. The cases with set() return true themselves, so for
        // those the document is the real check.
        std::function<bool(Patched &)> change;
        bool result;
        const char *expected;
    };
    const Value one(1);
    // A missing parent makes add fail, but an index past the end does not: "/4" on two elements
    // puts nulls at 2 and 3. The parent decides what a token means, so "3" under an object is a
    // plain member name, while "-" there stores nothing yet still reports success. A failed move
    // must leave its source in place.
    const Case cases[] = {
        {"add at index 4 of two", "[1,2]", [&](Patched &p) { return p.add(Pointer("/4"), one); }, true,
         "[1,2,null,null,1]"},
        {"add with an empty path fails", "{}", [&](Patched &p) { return p.add(Pointer(""), one); }, false, "{}"},
        {"add under a missing parent fails", "{}", [&](Patched &p) { return p.add(Pointer("/a/b"), one); }, false,
         "{}"},
        {"add an index under an object", R"({"a":{}})", [&](Patched &p) { return p.add(Pointer("/a/3"), one); }, true,
         R"({"a":{"3":1}})"},
        {"add - under an object stores nothing", R"({"a":{}})", [&](Patched &p) { return p.add(Pointer("/a/-"), one); },
         true, R"({"a":{}})"},
        {"add over an existing member", R"({"a":0})", [&](Patched &p) { return p.add(Pointer("/a"), one); }, true,
         R"({"a":1})"},
        {"replace of a missing member fails", R"({})", [&](Patched &p) { return p.replace(Pointer("/a"), one); }, false,
         "{}"},
        {"remove of a missing member fails", R"({})", [&](Patched &p) { return p.remove(Pointer("/a")); }, false, "{}"},
        {"remove an element", "[1,2,3]", [&](Patched &p) { return p.remove(Pointer("/1")); }, true, "[1,3]"},
        {"copy into its own child", R"({"a":{"x":1}})",
         [&](Patched &p) { return p.copy(Pointer("/a"), Pointer("/a/b")); }, true, R"({"a":{"x":1,"b":{"x":1}}})"},
        {"move into its own child fails", R"({"a":{"x":1}})",
         [&](Patched &p) { return p.move(Pointer("/a"), Pointer("/a/b")); }, false, R"({"a":{"x":1}})"},
        {"move to a place that cannot take it fails", R"({"a":1,"l":[]})",
         [&](Patched &p) { return p.move(Pointer("/a"), Pointer("/l/x")); }, false, R"({"a":1,"l":[]})"},
        {"move within an array", "[1,2,3]", [&](Patched &p) { return p.move(Pointer("/0"), Pointer("/-")); }, true,
         "[2,3,1]"},
        {"set makes what is missing", R"({"a":{}})",
         [&](Patched &p)
         {
             // Each missing container takes its kind from the token after it: "0" makes b an
             // array, and "c" makes its first element an object.
             p.set(Pointer("/a/b/0/c"), one);
             return true;
         },
         true, R"({"a":{"b":[{"c":1}]}})"},
        {"set replaces the wrong kind", R"({"a":{"b":5}})",
         [&](Patched &p)
         {
             p.set(Pointer("/a/b/-"), one);
             return true;
         },
         true, R"({"a":{"b":[1]}})"},
        {"set by a name with a slash", R"({})",
         [&](Patched &p)
         {
             // This overload takes a plain member name, not a pointer: the slash does not split it
             // and the tilde is no escape.
             p.set("x/y~", one);
             return true;
         },
         true, R"({"x/y~":1})"},
        {"nothing changes a scalar document", "5", [&](Patched &p) { return p.add(Pointer("/a"), one); }, false, "5"},
        {"test on a scalar document", "5", [&](Patched &p) { return p.test(Pointer(""), Value(5)); }, false, "5"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        Value document = json(c.document);
        // The clone must be deep. A shallow one would share nested containers with the document
        // and change along with it, hiding a failed revert.
        Value original = document.clone(true);
        Patched patched(document);
        EXPECT_EQ(c.change(patched), c.result);
        EXPECT_TRUE(document.equals(json(c.expected))) << document.str();
        EXPECT_TRUE(patched.revert().equals(original)) << document.str();
    }
}

TEST(Patched, CopiesAreIndependent)
{
    Value document = json(R"({"a":{"x":1}})");
    Patched patched(document);
    // The target lies inside the source, so the copy has to be taken before it is stored.
    ASSERT_TRUE(patched.copy(Pointer("/a"), Pointer("/a/b")));
    document.get(Pointer("/a/b")).set("y", Value(2));
    EXPECT_FALSE(document["a"].contains("y"));
}

TEST(Patched, StoredValuesAreNotShared)
{
    Patch patch(json(R"([{"op":"add","path":"/tags","value":{"list":[]}}])"));
    Value first = json("{}"), second = json("{}");
    Patched a(first), b(second);
    ASSERT_TRUE(a.patch(patch));
    ASSERT_TRUE(b.patch(patch));
    // Writes through the first document; the list in the second one and the list in the patch must
    // both stay empty.
    first["tags"]["list"].append(Value("x"));
    EXPECT_EQ(second["tags"]["list"].size(), 0u);
    EXPECT_EQ(patch.operations()[0].value["list"].size(), 0u);

    Value third = json("{}");
    third.apply(patch);
    third["tags"].set("more", Value(1));
    EXPECT_FALSE(patch.operations()[0].value.contains("more"));

    Value held(fjson_type_object);
    Value fourth = json("{}");
    Patched c(fourth);
    // Value::set shares the object given to it, but Patched stores a copy. Otherwise a later write
    // through held would change the document with no entry in the undo log.
    c.set("held", held);
    c.replace(Pointer("/held"), held);
    held.set("late", Value(1));
    EXPECT_FALSE(fourth["held"].contains("late"));
}

TEST(Patched, ChangesShowThroughOtherHolders)
{
    Value document = json(R"({"a":1})");
    Value holder = document;
    {
        Patched patched(document);
        patched.set("b", Value(2));
        EXPECT_TRUE(holder.contains("b"));
    }
    EXPECT_TRUE(holder.contains("b")) << "destroying the Patched object keeps the changes";
}

// Random operation sequences through Patched, then revert(), give back the original.
TEST(Patched, RevertRestoresAfterRandomOperations)
{
    // The fixed seed makes a failing round repeat with the same build. The sequence may differ
    // between compilers, because the language does not fix the order in which arguments such as
    // pointer(document) and value() are evaluated.
    std::mt19937 random(20261221);
    const char *names[] = {"a", "b", "c", "-", "0", "2"};
    // Gives 0 to n - 1. n must be above zero, so callers that pass a size add to it or check it
    // first.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Walks the current document while choosing tokens, so that many of them hit something real
    // while others miss, append or run past the end.
    auto pointer = [&](const Value &document)
    {
        std::vector<Pointer::Part> parts;
        Value at = document;
        int depth = 1 + pick(3);
        for (int i = 0; i < depth; ++i)
        {
            std::string token;
            // Three times in four an array gets a fitting token: "-" in one of five, otherwise 0
            // to size + 2. With two elements that reaches 4, which leaves a gap at 2 and 3.
            if (at.type() == fjson_type_array && pick(4) != 0)
                token = pick(5) == 0 ? "-" : std::to_string(pick(static_cast<int>(at.size()) + 3));
            else if (at.type() == fjson_type_object && at.size() > 0 && pick(3) != 0)
            {
                int wanted = pick(static_cast<int>(at.size())), seen = 0;
                at.members(
                    [&](const char *name, const Value &)
                    {
                        if (seen++ == wanted) token = name;
                    });
            }
            else
                token = names[pick(6)];
            parts.emplace_back(token);
            // Steps down so that the next token can suit what was found. After a scalar, a null or
            // an empty object, it comes from names.
            at = parts.back().apply(at);
        }
        return Pointer(parts);
    };
    auto value = [&]() -> Value
    {
        switch (pick(5))
        {
        case 0:
            return Value(pick(100));
        case 1:
            return Value("s" + std::to_string(pick(10)));
        case 2:
            return json(R"({"a":[1,{"b":null}],"c":{}})");
        case 3:
            return json(R"([[],{"0":1}])");
        default:
            return Value();
        }
    };
    // Fails half of the time (when /c is gone), so its rollback is exercised too.
    const Patch mixed(json(R"([{"op":"add","path":"/b/-","value":1},{"op":"remove","path":"/c"},
                                {"op":"add","path":"/c","value":"y"}])"));
    for (int round = 0; round < 300; ++round)
    {
        Value document = json(R"({"a":{"b":[1,2,{"c":true}]},"b":[],"c":"x","0":{"2":[3]}})");
        Value original = document.clone(true);
        Patched patched(document);
        for (int step = 0; step < 12; ++step)
        {
            // The results are not checked: an operation may fail here, and the rule tested is that
            // a failure too leaves the document restorable.
            switch (pick(8))
            {
            case 0:
                patched.add(pointer(document), value());
                break;
            case 1:
                patched.remove(pointer(document));
                break;
            case 2:
                patched.replace(pointer(document), value());
                break;
            case 3:
                patched.move(pointer(document), pointer(document));
                break;
            case 4:
                patched.copy(pointer(document), pointer(document));
                break;
            case 5:
                patched.set(pointer(document), value());
                break;
            case 6:
                patched.set(names[pick(6)], value());
                break;
            default:
                patched.patch(mixed);
                break;
            }
        }
        // ASSERT ends the test at the first round that differs. revert() works in place, so the
        // text printed is the document after it.
        ASSERT_TRUE(patched.revert().equals(original)) << "round " << round << ": " << document.str();
    }
}

} // namespace
