#pragma once
#include <string>

namespace Tessarin::Internal
{

class Handler;

/// The executable form of a compiled template, which a `Tessarin::Template` owns and runs.
class Executor
{
public:
    virtual ~Executor() = default;
    /// Renders once into `handler`; changes nothing of the executor, so several threads may render at once.
    virtual void process(Handler &handler) const = 0;
    /// The template as C text, the source of a precompiled template library.
    virtual std::string compile() const = 0;
    /// The name of the output escaping the template asks for.
    virtual std::string encoding() const = 0;
    /// Whether the template refers to any variable.
    virtual bool personalized() const = 0;
};

} // namespace Tessarin::Internal
