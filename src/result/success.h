#pragma once
#include "result/base.h"

#include <string>

namespace Result
{

/// A message handed over to the receiving server; `dsn`: the server announced the DSN extension.
class Success : public Base
{
public:
    Success(State state, Type type, const Connection &connection, const std::string &mta, bool dsn)
        : Base(state, type, connection, mta), _dsn(dsn)
    {
        set("dsn", Norvander::JSON::Value(dsn));
    }
    Success(State state, Type type, const Connection &connection, const std::string &mta, unsigned code,
            const char *reply, size_t length, bool dsn)
        : Base(state, type, connection, mta, code, reply, length), _dsn(dsn)
    {
        set("dsn", Norvander::JSON::Value(dsn));
    }
    ~Success() override = default;

    bool dsn() const { return _dsn; }

private:
    bool _dsn;
};

} // namespace Result
