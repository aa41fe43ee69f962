#pragma once
#include <memory>
#include <string>

namespace Tessarin
{

class Data;
class Source;

namespace Internal
{
class Executor;
}

/**
 * A compiled template: compiled once by its user (a log writer, the message
 * personaliser, the document renderer), then rendered any number of times.
 * `process` is const and keeps all state of a rendering to itself, so one
 * template may render on several threads at once, each with its own `Data`.
 */
class Template
{
public:
    /**
     * Compiles the text, or opens the precompiled template library the source names.
     * Throws `CompileError` for text that does not compile, std::runtime_error with the
     * dynamic loader's text for a library that cannot be opened or lacks show_template
     * or mode.
     */
    explicit Template(const Source &source);
    Template(const Template &) = delete;
    Template &operator=(const Template &) = delete;
    /// A template moved from may only be assigned to or destroyed.
    Template(Template &&other) noexcept;
    Template &operator=(Template &&other) noexcept;
    virtual ~Template();

    /// The output escaping the template text asks for ("raw" unless it names one).
    const std::string &encoding() const { return _encoding; }
    /// Whether the text refers to any variable: a template without them renders the same for everyone.
    bool personalized() const;
    /// The template as C text, the source of a precompiled template library; empty for a library.
    std::string compile() const;

    /// Rewrites the text of one value that a rendering writes out.
    using Filter = void (*)(std::string &text);

    /**
     * Renders with `data`, escaping variables with the escaper named `escaping`
     * (unknown names, "raw" among them, escape nothing); callers pass `encoding()`.
     * `values`, when set, rewrites the text of every value written out after that
     * escaping, also of a value marked raw; the template's own text stays as it is.
     * A failure (division by zero, an invalid pattern, a modifier that fails) throws
     * `RunTimeError` and discards the output.
     */
    std::string process(const Data &data, const std::string &escaping, Filter values = nullptr) const;

private:
    std::unique_ptr<Internal::Executor> _executor;
    std::string _encoding = "raw";
};

} // namespace Tessarin
