// libFuzzer target over what an SMTP server sends the client: reply lines
// (codes, continuation, enhanced status codes) joined into replies, and the
// EHLO capabilities read from a 250 reply. Nothing here may throw.
#include "smtp/answer.h"
#include "smtp/credentials.h"
#include "smtp/features.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // the lines as the client's line handler hands them out: line end and trailing CR removed, NUL-terminated
    std::vector<std::string> lines;
    const char *text = reinterpret_cast<const char *>(data);
    for (size_t at = 0; at <= size;)
    {
        const void *feed = memchr(text + at, '\n', size - at);
        size_t end = feed == nullptr ? size : size_t(static_cast<const char *>(feed) - text);
        size_t length = end - at;
        while (length > 0 && (text[at + length - 1] == '\r' || text[at + length - 1] == '\0'))
            --length;
        lines.emplace_back(text + at, length);
        at = end + 1;
    }
    const Smtp::Credentials credentials("user", "secret");
    Smtp::Features features(credentials);
    Smtp::Multiline reply;
    std::vector<Smtp::Answer> answers;
    answers.reserve(lines.size());
    for (const std::string &line : lines)
    {
        const Smtp::Answer &answer = answers.emplace_back(line.c_str(), line.size());
        if (!answer.valid())
        {
            reply.clear();
            continue;
        }
        if (answer.code() < 0 || answer.code() > 999) abort();
        if (answer.text() + answer.textSize() != line.c_str() + line.size()) abort();
        if (!reply.add(&answer))
        {
            reply.clear();
            continue;
        }
        if (answer.code() == 250) features.parse(answer);
        if (answer.more()) continue;
        (void)reply.text();
        reply.clear();
    }
    (void)features.pipelining();
    (void)features.dsn();
    return 0;
}
