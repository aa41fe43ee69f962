#pragma once
#include "tessarin/executor.h"

namespace Tessarin::Internal
{

/**
 * A precompiled template: a shared object built from the C text of a template
 * (see CCode) that exports show_template, mode and, optionally, personalized.
 * The object is opened by the constructor and closed with the executor; it
 * keeps no state of a rendering, so several threads may render it at once.
 */
class Library : public Executor
{
public:
    /// Throws std::runtime_error with the dynamic loader's text when the object or a required symbol is missing.
    explicit Library(const char *name);
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;
    ~Library() override;

    void process(Handler &handler) const override;
    /// Empty: the C text is not kept in the object.
    std::string compile() const override { return std::string(); }
    std::string encoding() const override { return _mode; }
    bool personalized() const override { return _personalized; }

private:
    using Function = void (*)(void *callbacks, void *userdata);

    void *_handle = nullptr;
    Function _function = nullptr;
    /// True also when the object does not say.
    bool _personalized = true;
    const char *_mode = "raw";
};

} // namespace Tessarin::Internal
