#include "tessarin/syntaxtree.h"

#include "tessarin/compileerror.h"
#include "tessarin/source.h"
#include "tessarin/tokenizer.h"

namespace Tessarin::Internal
{

namespace
{

template <typename Tokenizer> void scan(SyntaxTree *tree, const char *data, size_t size)
{
    Tokenizer tokenizer;
    if (!tokenizer.process(tree, data, size)) throw CompileError(tree->error(), tokenizer.line());
    // A compiled template keeps its tree for good, but not the parser's stack.
    tree->finish();
}

} // namespace

void SyntaxTree::parse(const Source &source)
{
    parse(source.data(), source.size(), source.version);
}

void SyntaxTree::parse(const char *data, size_t size, int64_t version)
{
    if (version == 1)
        scan<v1::Tokenizer>(this, data, size);
    else
        scan<v2::Tokenizer>(this, data, size);
}

} // namespace Tessarin::Internal
