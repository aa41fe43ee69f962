#pragma once
#include "result/base.h"
#include "result/internal.h"

namespace Result
{

/// A result that is no delivery; whether it is permanent is the kind's own question.
class Error : public Base
{
public:
    /// The internal code's type, status and description, at a given time.
    Error(State state, Internal code, double time);
    /// The same over a connection.
    Error(State state, Internal code, const Connection &connection);
    using Base::Base;
    ~Error() override = default;

    using Base::fatal;
    virtual bool fatal() const = 0;
};

/// A message that could not be tried; its creator says whether that is final (not written to the JSON).
class Untried : public Error
{
public:
    Untried(State state, Internal code, double time, bool fatal) : Error(state, code, time), _fatal(fatal) {}
    /// A forced error's code, extended code and description, and its local address ("from" unless unset).
    Untried(State state, Type type, double time, const Norvander::JSON::Value &code,
            const Norvander::JSON::Value &status, const Norvander::JSON::Value &description,
            const Norvander::Dns::IpAddress &local, bool fatal)
        : Error(state, type, time, code, status, description, local), _fatal(fatal)
    {
    }
    /// A reason of the system's own that no internal code covers, without a reply code.
    Untried(State state, Type type, double time, const Extended &extended, bool fatal)
        : Error(state, type, time, extended), _fatal(fatal)
    {
    }
    /// A reply of the system's own, with a code and an extended status (a suppression's).
    Untried(State state, Type type, double time, unsigned code, const Extended &extended, bool fatal)
        : Error(state, type, time, code, extended), _fatal(fatal)
    {
    }
    ~Untried() override = default;

    using Error::fatal;
    bool fatal() const override { return _fatal; }

private:
    bool _fatal;
};

} // namespace Result
