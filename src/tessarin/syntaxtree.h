#pragma once
#include "tessarin/tokenprocessor.h"

#include <cstddef>
#include <cstdint>

namespace Tessarin
{
class Source;
}

namespace Tessarin::Internal
{

/**
 * The parsed form of a template, which the back ends keep: its root statements,
 * whether it is personalised, its output escaping and, after a failure, the
 * error. Everything the generated code points into (raw text, names, string
 * literals) lives here, so it must outlive that code.
 */
class SyntaxTree : public TokenProcessor
{
public:
    SyntaxTree() = default;

    /**
     * Scans the template text with the syntax version the source selects (1 the
     * first, any other the second) and parses it into this tree, which must be
     * new. Throws `CompileError` with the error and the line the scanner reached;
     * an empty text gives a tree without statements.
     */
    void parse(const Source &source);
    void parse(const char *data, size_t size, int64_t version);
};

} // namespace Tessarin::Internal
