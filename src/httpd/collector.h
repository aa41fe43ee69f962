#pragma once
#include "httpd/header.h"
#include "httpd/variables.h"

#include <cstddef>
#include <vector>

namespace Norvander::Httpd
{

class Connection;
class Handler;
class Pending;

/// The receiver of one request body; deletes itself when completed or aborted.
class Collector
{
public:
    static constexpr size_t maximum = 10485760;
    virtual void onData(Connection *connection, const char *data, size_t size) = 0;
    virtual Pending *onCompleted(Connection *connection) = 0;
    virtual void onAborted(Connection *connection) = 0;
    virtual ~Collector() = default;
};

/// A raw body, kept whole up to the maximum.
class DataCollector : public Collector
{
public:
    DataCollector(Handler *handler, const Header &header);
    void onData(Connection *connection, const char *data, size_t size) override;
    Pending *onCompleted(Connection *connection) override;
    void onAborted(Connection *connection) override;

private:
    Handler *_handler;
    Header _header;
    std::vector<char> _data;
    size_t _maximum = maximum;
};

/// A url-encoded form, decoded piece by piece; only the undecoded tail is kept.
class FormCollector : public Collector
{
public:
    FormCollector(Handler *handler, const Header &header) : _handler(handler), _header(header) {}
    void onData(Connection *connection, const char *data, size_t size) override;
    Pending *onCompleted(Connection *connection) override;
    void onAborted(Connection *connection) override;

private:
    Handler *_handler;
    Header _header;
    Variables _variables;
    std::vector<char> _tail;
    size_t _received = 0;
    size_t _refused = 0;
    size_t _maximum = maximum;
};

} // namespace Norvander::Httpd
