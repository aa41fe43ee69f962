#pragma once
#include <cstddef>
#include <string>

namespace AMQP
{

/// The text of one failed OpenSSL operation, from its SSL_get_error code; read errno and the error queue
/// right after the failure.
class SslErrorPrinter
{
    std::string _message;

public:
    explicit SslErrorPrinter(int code);
    const char *data() const { return _message.c_str(); }
    std::size_t size() const { return _message.size(); }
};

} // namespace AMQP
