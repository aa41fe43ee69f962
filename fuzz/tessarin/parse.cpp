// libFuzzer target: scan a template with both syntax versions, parse it, and walk
// every tree that parses through the code generator interface. A template that
// does not compile may only throw std::runtime_error (CompileError among them);
// anything else escapes and counts as a crash, and the sanitizers catch leaks of
// tokens and nodes on the error paths.
#include "tessarin/compileerror.h"
#include "tessarin/recorder.h"
#include "tessarin/syntaxtree.h"
#include "tessarin/tokenizer.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    const char *data = reinterpret_cast<const char *>(bytes);
    scan<v1::Tokenizer>(data, size);
    scan<v2::Tokenizer>(data, size);
    compile(data, size, 1);
    compile(data, size, 2);
    return 0;
}
