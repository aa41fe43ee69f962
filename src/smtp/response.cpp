#include "smtp/response.h"

namespace Smtp
{

FeaturesMessage::FeaturesMessage(uint64_t maxsize, bool dsn, bool auth, bool starttls)
{
    text = "250-PIPELINING\r\n250-SIZE " + std::to_string(maxsize) +
           "\r\n250-8BITMIME\r\n250-ENHANCEDSTATUSCODES\r\n"
           "250-SMTPUTF8\r\n";
    if (dsn) text += "250-DSN\r\n";
    if (auth) text += "250-AUTH LOGIN PLAIN\r\n";
    if (starttls) text += "250-STARTTLS\r\n";
    text += "250 Pleased to meet you\r\n";
}

UnknownCommandMessage::UnknownCommandMessage(const char *verb) : text("502 5.5.1 Command ")
{
    // a bare CR or a control byte echoed back would let the client shape the lines other parsers read
    for (const char *c = verb; *c != '\0'; ++c)
        text.push_back(*c >= 0x20 && *c < 0x7f ? *c : '?');
    text += " not recognized\r\n";
}

} // namespace Smtp
