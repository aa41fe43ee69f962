#pragma once
#include "foundation/json/value.h"
#include "responsive/version.h"
#include "tessarin/buffer.h"

#include <memory>
#include <string>

namespace Tessarin
{
class Data;
class Template;
} // namespace Tessarin

namespace Norvander::Responsive
{

/**
 * One personalisable text of a document. The compiled form is a cache shared by
 * every copy and filled by the const operations without a lock: a template is
 * used by one thread at a time, or compiled before it is shared. Template errors
 * throw std::runtime_error "Personalization: ..." unless `quiet`, which falls
 * back to the unprocessed text (or false from `compile`).
 */
class Template
{
public:
    /// Text of a JSON string; every other value gives an empty template.
    Template(const Version &version, const JSON::Value &value);
    Template(int64_t syntax, std::string text);
    Template(const Template &other) = default;
    Template &operator=(const Template &other) = default;
    virtual ~Template() = default;

    bool compile(bool quiet) const;
    /// Without data the text itself, nothing compiled.
    std::string process(const Tessarin::Data *data, bool quiet) const;

    std::string text() const { return std::string(_shared->source.data(), _shared->source.size()); }
    int64_t syntax() const { return _shared->source.version; }
    /// Empty until the first successful compilation.
    const std::shared_ptr<const Tessarin::Template> &compiled() const { return _shared->compiled; }

private:
    // Source and compiled form in one allocation: a document holds several templates per block, most never
    // compiled.
    struct Shared
    {
        Shared(std::string text, int64_t syntax) : source(std::move(text), syntax) {}

        const Tessarin::Buffer source;
        // Shared by the copies, so a compilation through one is seen by all.
        std::shared_ptr<const Tessarin::Template> compiled;
    };

    std::shared_ptr<Shared> _shared;
};

} // namespace Norvander::Responsive
