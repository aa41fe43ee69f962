#include "smtp/methods.h"

#include "smtp/command.h"
#include "smtp/receiver.h"

#include <strings.h>

namespace Smtp
{

bool Methods::Less::operator()(const char *a, const char *b) const
{
    return strcasecmp(a, b) < 0;
}

Methods::Methods()
    : _handlers{{"HELO", &Receiver::onHelo},      {"EHLO", &Receiver::onEhlo}, {"MAIL", &Receiver::onMailFrom},
                {"RCPT", &Receiver::onRecipient}, {"DATA", &Receiver::onData}, {"RSET", &Receiver::onReset},
                {"NOOP", &Receiver::onNoop},      {"QUIT", &Receiver::onQuit}, {"STARTTLS", &Receiver::onStartTls},
                {"AUTH", &Receiver::onAuth}}
{
}

const Methods &Methods::instance()
{
    static const Methods methods;
    return methods;
}

size_t Methods::forward(Receiver *receiver, const Command &command)
{
    const auto &handlers = instance()._handlers;
    auto found = handlers.find(command.verb());
    (receiver->*(found == handlers.end() ? &Receiver::onUnknown : found->second))(command);
    return command.size;
}

} // namespace Smtp
