/*
 * Turns an SSL_get_error code into one line of text, taken from OpenSSL's error queue or from
 * errno, with fixed texts as fallback.
 */
#include "amqp/sslerrorprinter.h"
#include "amqp/openssl.h"
#include <cerrno>
#include <cstring>
#include <openssl/ssl.h>

namespace AMQP
{

SslErrorPrinter::SslErrorPrinter(int code)
{
    switch (code)
    {
    case SSL_ERROR_SSL:
        // returning 0 ends the report after the first queued error
        OpenSSL::ERR_print_errors_cb(
            [](const char *text, size_t size, void *data)
            {
                // The string comes in through data, as a lambda with captures would not convert to
                // the C callback.
                static_cast<std::string *>(data)->append(text, size);
                return 0;
            },
            &_message);
        if (!_message.empty() && _message.back() == '\n') _message.pop_back();
        if (_message.empty()) _message = "unknown ssl error";
        break;
    case SSL_ERROR_SYSCALL:
        // A zero errno here means that the peer ended the stream without a TLS close.
        _message = errno != 0 ? std::strerror(errno) : "SSL_R_UNEXPECTED_EOF_WHILE_READING";
        break;
    default:
        _message = "unknown ssl error";
        break;
    }
}

} // namespace AMQP
