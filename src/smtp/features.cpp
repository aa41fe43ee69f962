/*
 * Reads EHLO reply lines into flags, one line per parse call. parse only switches flags on, so
 * lines add up in any order; clear is what starts a fresh set, and it keeps the user flag.
 */
#include "smtp/features.h"

#include "smtp/answer.h"
#include "smtp/credentials.h"

#include <strings.h>

#include <cstring>

namespace Smtp
{

namespace
{
/// The whole of `text` is the keyword, without regard to case: a keyword with arguments sets nothing.
bool keyword(const char *text, size_t size, const char *word)
{
    // The length is compared first, so "DSNX" fails and the text needs no terminator.
    return size == strlen(word) && strncasecmp(text, word, size) == 0;
}
} // namespace

Features::Features(const Credentials &credentials) : _user(credentials.user() != nullptr) {}

void Features::parse(const Answer &answer)
{
    // Four characters are the code and its separator: "250-DSN" has size 7 and leaves the 3 of
    // "DSN".
    if (answer.size() <= 4) return;
    const char *text = answer.line() + 4;
    size_t size = answer.size() - 4;
    if (keyword(text, size, "PIPELINING"))
        _pipelining = true;
    else if (keyword(text, size, "DSN"))
        _dsn = true;
    else if (keyword(text, size, "STARTTLS"))
        _starttls = true;
    else if (keyword(text, size, "SMTPUTF8"))
        _smtputf8 = true;
    else if (keyword(text, size, "8BITMIME"))
        eightbit = true;
    if (!_user || size < 5 || strncasecmp(text, "AUTH ", 5) != 0) return;
    const char *end = text + size;
    const char *word = text + 5;
    while (word < end)
    {
        while (word < end && (*word == ' ' || *word == '\t'))
            ++word;
        const char *stop = word;
        while (stop < end && *stop != ' ' && *stop != '\t')
            ++stop;
        // "AUTH PLAIN LOGIN" yields lengths 5 and 5; trailing blanks yield 0, which matches no
        // mechanism.
        size_t length = static_cast<size_t>(stop - word);
        if (length == 8 && strncasecmp(word, "CRAM-MD5", 8) == 0)
            _crammd5 = true;
        else if (length == 5 && strncasecmp(word, "LOGIN", 5) == 0)
            _login = true;
        else if (length == 5 && strncasecmp(word, "PLAIN", 5) == 0)
            _plain = true;
        word = stop;
    }
}

void Features::clear()
{
    eightbit = false;
    _pipelining = _starttls = _smtputf8 = _dsn = _crammd5 = _login = _plain = false;
}

} // namespace Smtp
