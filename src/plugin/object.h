#pragma once
/*
 * One plugin: a shared object from the plugin directory, opened once at
 * start-up, checked for the interface version and initialised, with the
 * optional hooks it exports. The entry points share the library handle, so
 * the library stays loaded while any of them lives. Read-only once built:
 * every SMTP worker calls its hooks.
 */
#include "dynamic/function.h"
#include "dynamic/library.h"

#include <cstddef>
#include <string>

class KS_Context;
class KS_Connection;
class KS_Address;
class KS_Message;

namespace Plugin
{

/// The library first: the hooks below bind to its handle as they are built.
class Opened
{
protected:
    explicit Opened(const std::string &path) : _path(path), _library(path.c_str()) {}

    std::string _path;
    Norvander::Dynamic::Library _library;
};

class Object : private Opened
{
public:
    template <typename Sig> using Hook = Norvander::Dynamic::OptionalFunction<Sig>;

    /// Opens, checks and initialises the plugin; throws std::runtime_error with the reason.
    explicit Object(const std::string &path);
    Object(Object &&other) noexcept;
    Object &operator=(Object &&) = delete;
    Object(const Object &) = delete;
    Object &operator=(const Object &) = delete;
    /// Calls the plugin's cleanup hook, unless this object was moved from.
    virtual ~Object();

    const std::string &path() const { return _path; }

    Hook<void(KS_Context *)> contextInitialize;
    Hook<void(KS_Context *)> contextCleanup;
    Hook<bool(KS_Context *, KS_Connection *)> inConnect;
    Hook<bool(KS_Context *, KS_Connection *)> inSecure;
    Hook<bool(KS_Context *, KS_Connection *, KS_Address *)> inMailFrom;
    Hook<bool(KS_Context *, KS_Connection *, KS_Address *)> inRcptTo;
    Hook<bool(KS_Context *, KS_Connection *, const char *, size_t)> inData;
    Hook<bool(KS_Context *, KS_Connection *, KS_Message *)> inMessage;
    Hook<bool(KS_Context *, KS_Connection *)> inClose;
    Hook<bool(KS_Context *, KS_Connection *, const char *, size_t, const char *, size_t)> inAuthenticate;
    Hook<bool(KS_Context *, KS_Connection *, KS_Message *)> outData;
    Hook<bool(KS_Context *, KS_Connection *, KS_Message *)> outSent;

private:
    bool _moved = false;
};

} // namespace Plugin
