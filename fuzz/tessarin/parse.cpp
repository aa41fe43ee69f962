// libFuzzer target: scan a template with both syntax versions, parse it, walk
// every tree that parses through the code generator interface, then compile it
// and render it with a small data set. A template that does not compile or render
// may only throw std::runtime_error (CompileError and RunTimeError among them);
// anything else escapes and counts as a crash, and the sanitizers catch leaks of
// tokens, nodes and run-time values on the error paths.
#include "tessarin/buffer.h"
#include "tessarin/compileerror.h"
#include "tessarin/data.h"
#include "tessarin/modifier.h"
#include "tessarin/recorder.h"
#include "tessarin/syntaxtree.h"
#include "tessarin/template.h"
#include "tessarin/tokenizer.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Tessarin::Internal;

namespace
{

/// The scanner alone: it ends, and only the tokens that carry text have one.
template <typename Tokenizer> void scan(const char *data, size_t size)
{
    Tokenizer tokenizer;
    tokenizer.start(data, size);
    for (size_t count = 0;; ++count)
    {
        const int code = tokenizer.next();
        if (code == Tokens::EndOfInput || code == Tokens::Unknown) break;
        std::unique_ptr<Token> token(tokenizer.take());
        const bool text = code == Tokens::Raw || code == Tokens::Variable || code == Tokens::Identifier ||
                          code == Tokens::Integer || code == Tokens::Double || code == Tokens::String;
        if (text != bool(token) || code < 0 || code > Tokens::String || count > size) abort();
    }
}

void compile(const char *data, size_t size, int64_t version)
{
    SyntaxTree tree;
    try
    {
        tree.parse(data, size, version);
    }
    catch (const Tessarin::CompileError &)
    {
        if (tree.error().empty()) abort();
        return;
    }
    if (!tree.error().empty() || (size > 0) != (tree.statements() != nullptr)) abort();
    if (size == 0) return;
    Recorder recorder;
    try
    {
        tree.statements()->generate(&recorder);
    }
    catch (const std::runtime_error &)
    {
    }
}

/**
 * A built-in modifier that leaves its input where the result would grow past a
 * bound: chains of growing modifiers ("|spacify|spacify|...") would otherwise
 * make every long input a time-out rather than a finding.
 */
class Bounded : public Tessarin::Modifier
{
public:
    explicit Bounded(const Tessarin::Modifier *modifier) : _modifier(modifier) {}
    Tessarin::VariantValue modify(const Tessarin::Value &input,
                                  const std::vector<Tessarin::VariantValue> &parameters) const override
    {
        Tessarin::VariantValue result = _modifier->modify(input, parameters);
        if (result.toString().size() > 4096) throw NoModification();
        return result;
    }

private:
    const Tessarin::Modifier *_modifier;
};

const char *const builtins[] = {
    "toupper",
    "upper",
    "tolower",
    "capitalize",
    "lower",
    "cat",
    "count_words",
    "count_characters",
    "count_paragraphs",
    "default",
    "escape",
    "indent",
    "replace",
    "nl2br",
    "spacify",
    "truncate",
    "count",
    "strlen",
    "empty",
    "ucfirst",
    "trim",
    "regex_replace",
    "substr",
    "strstr",
    "strpos",
    "number_format",
    "date_format",
    "jsonencode",
    "jsondecode",
    "urlencode",
    "urldecode",
    "range",
    "md5",
    "sha1",
    "sha256",
    "sha512",
    "base64_encode",
    "base64_decode",
};

/// Variables of every kind; lists and maps of one member, so nested loops stay linear.
Tessarin::Data data()
{
    static const std::vector<std::unique_ptr<Bounded>> bounded = []
    {
        Tessarin::Data plain;
        std::vector<std::unique_ptr<Bounded>> result;
        for (const char *name : builtins)
            if (const Tessarin::Modifier *modifier = plain.modifier(name, std::char_traits<char>::length(name)))
                result.emplace_back(new Bounded(modifier));
            else
                result.emplace_back();
        return result;
    }();
    Tessarin::Data data;
    for (size_t i = 0; i < std::size(builtins); ++i)
        if (bounded[i]) data.modifier(builtins[i], bounded[i].get());
    using Tessarin::VariantValue;
    data.assign("a", VariantValue("x<&>\"y"));
    data.assign("b", VariantValue(int64_t(7)));
    data.assign("c", VariantValue(2.5));
    data.assign("d", VariantValue(int64_t(0)));
    data.assign("e", VariantValue(true));
    data.assign("l", VariantValue({VariantValue(int64_t(1))}));
    data.assign("m", VariantValue({{"k", VariantValue("v")}}));
    data.assign("n", VariantValue(VariantValue::List()));
    return data;
}

void render(const char *data, size_t size, int64_t version)
{
    std::unique_ptr<Tessarin::Template> compiled;
    try
    {
        compiled = std::make_unique<Tessarin::Template>(Tessarin::Buffer(data, size, version));
    }
    catch (const std::runtime_error &)
    {
        return;
    }
    // The C text of every template that compiles; only the refusal of an overlong text may leave.
    try
    {
        compiled->compile();
    }
    catch (const Tessarin::CompileError &)
    {
    }
    const Tessarin::Data variables = ::data();
    for (const char *escaping : {"raw", "html"})
        try
        {
            compiled->process(variables, escaping);
        }
        catch (const std::runtime_error &)
        {
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    const char *data = reinterpret_cast<const char *>(bytes);
    scan<v1::Tokenizer>(data, size);
    scan<v2::Tokenizer>(data, size);
    compile(data, size, 1);
    compile(data, size, 2);
    render(data, size, 1);
    render(data, size, 2);
    return 0;
}
