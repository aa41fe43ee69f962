#include "smtp/response.h"

namespace Smtp
{

FeaturesMessage::FeaturesMessage(const std::string &host, uint64_t maxsize, bool dsn, bool auth, bool starttls)
{
    text = "250-" + host + "\r\n250-PIPELINING\r\n250-SIZE " + std::to_string(maxsize) +
           "\r\n250-8BITMIME\r\n250-ENHANCEDSTATUSCODES\r\n250-SMTPUTF8\r\n";
    if (dsn) text += "250-DSN\r\n";
    if (auth) text += "250-AUTH LOGIN PLAIN\r\n";
    if (starttls) text += "250-STARTTLS\r\n";
    // the last keyword ends the reply
    text[text.rfind("250-", text.size() - 2) + 3] = ' ';
}

UnknownCommandMessage::UnknownCommandMessage(const char *verb) : text("502 5.5.1 Command ")
{
    // a bare CR or a control byte echoed back would let the client shape the lines other parsers read
    for (const char *c = verb; *c != '\0'; ++c)
        text.push_back(*c >= 0x20 && *c < 0x7f ? *c : '?');
    text += " not recognized\r\n";
}

QueuedMessage::QueuedMessage(const std::vector<std::pair<std::string_view, std::string_view>> &recipients)
{
    lines.reserve(recipients.size() + 2);
    lines.emplace_back("250-2.0.0 Ok, your message has been queued using the following identifiers:\r\n");
    size_t total = lines.back().size();
    size_t fitting = 0;
    for (const auto &[identifier, recipient] : recipients)
    {
        lines.push_back(IdentifierMessage(false, std::string(identifier), std::string(recipient)).text);
        const std::string &line = lines.back();
        total += line.size();
        if (line.size() <= lineBound && line.find_first_of("\r\n") == line.size() - 2) ++fitting;
    }
    if (fitting == recipients.size() && total <= bound)
    {
        lines.back()[3] = ' ';
        return;
    }
    auto tally = [](size_t more)
    {
        return "250 2.0.0 Also queued for " + std::to_string(more) +
               (more == 1 ? " more recipient" : " more recipients") + ", each under an identifier of its own\r\n";
    };
    // Listed are the first lines that leave room for the tally at its longest; the rest are told.
    const size_t room = bound - tally(recipients.size()).size();
    total = lines.front().size();
    size_t kept = 1;
    for (size_t index = 1; index < lines.size(); ++index)
    {
        std::string &line = lines[index];
        if (line.size() > lineBound || line.find_first_of("\r\n") != line.size() - 2) continue;
        if (total + line.size() > room) break;
        total += line.size();
        if (kept != index) lines[kept] = std::move(line);
        ++kept;
    }
    lines.resize(kept);
    lines.push_back(tally(recipients.size() - (kept - 1)));
}

} // namespace Smtp
