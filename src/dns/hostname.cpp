/*
 * Builds, copies and matches host names kept in a UTF-8 and an ASCII form. Text is converted with
 * libidn where needed, and an address is first turned into a name by getnameinfo. Equal pointers
 * in _utf8 and _ascii mean one shared string, and release() relies on that to free it once. The
 * strings must come from malloc, as those of strdup and libidn do, because they end in free().
 */
#include "dns/hostname.h"

#include "dns/gaiexception.h"
#include "dns/idnexception.h"
#include "dns/ipaddress.h"
#include "dynamic/idn.h"

#include <idna.h>

#include <netdb.h>
#include <resolv.h>

#include <cstdlib>
#include <new>
#include <stdexcept>
#include <utility>

namespace Norvander::Dns
{

namespace
{

bool isAscii(const char *text)
{
    for (; *text != '\0'; ++text)
        if (static_cast<unsigned char>(*text) >= 0x80) return false;
    return true;
}

// Whether libidn's ToUnicode would hand the text back unchanged: ASCII labels
// without the ACE prefix are returned as they are, so the call can be skipped
// for the common name. (Checked against libidn in the tests.)
bool plain(const char *text)
{
    if (*text == '\0') return false;
    bool start = true;
    for (const char *c = text; *c != '\0'; ++c)
    {
        auto byte = static_cast<unsigned char>(*c);
        if (byte >= 0x80 || byte == 0) return false;
        if (start && strncasecmp(c, "xn--", 4) == 0) return false;
        start = *c == '.';
    }
    return true;
}

char *duplicate(const char *text)
{
    char *copy = strdup(text);
    if (copy == nullptr) throw std::bad_alloc();
    return copy;
}

[[noreturn]] void fail(int code)
{
    throw IdnException(LibIDN::idna_strerror(code));
}

} // namespace

Hostname::Hostname(const char *text, bool strict)
{
    if (text == nullptr)
    {
        if (strict) fail(IDNA_INVALID_LENGTH);
        return;
    }
    if (!LibIDN::valid()) fail(IDNA_DLOPEN_ERROR);
    int flags = IDNA_ALLOW_UNASSIGNED | (strict ? IDNA_USE_STD3_ASCII_RULES : 0);

    char *utf8 = nullptr;
    if (plain(text))
        utf8 = duplicate(text);
    else if (int code = LibIDN::idna_to_unicode_8z8z(text, &utf8, flags); code != IDNA_SUCCESS)
        fail(code);

    if (!isAscii(utf8))
    {
        char *converted = nullptr;
        if (int code = LibIDN::idna_to_ascii_8z(text, &converted, flags); code != IDNA_SUCCESS)
        {
            // No destructor runs for a constructor that throws, so the string is freed by hand.
            free(utf8);
            fail(code);
        }
        _utf8 = utf8;
        _ascii = converted;
        return;
    }
    // The name is ASCII already; this conversion runs only for libidn's checks, STD3 rules
    // included, and its output is dropped.
    if (strict)
    {
        char *checked = nullptr;
        int code = LibIDN::idna_to_ascii_8z(text, &checked, flags);
        free(checked);
        if (code != IDNA_SUCCESS)
        {
            free(utf8);
            fail(code);
        }
    }
    _utf8 = _ascii = utf8;
}

Hostname::Hostname(const IpAddress &address)
{
    static const unsigned char zero[16] = {};
    if (memcmp(address.data(), zero, address.size()) == 0) throw Exception("Invalid IP address", Error::Unknown);

    sockaddr_storage storage;
    socklen_t length = DNS::socketaddress(address, 0, storage);

    char *buffer = static_cast<char *>(malloc(1025));
    if (buffer == nullptr) throw std::bad_alloc();
    // With no flags set, an address that has no name yields its numeric text rather than an error.
    int code = getnameinfo(reinterpret_cast<sockaddr *>(&storage), length, buffer, 1025, nullptr, 0, 0);
    if (code != 0)
    {
        free(buffer);
        throw GaiException(code);
    }
    // The name is short; the rest of the buffer goes back.
    if (char *smaller = static_cast<char *>(realloc(buffer, strlen(buffer) + 1))) buffer = smaller;
    _utf8 = _ascii = buffer;
    // Unlike the text constructor, this one succeeds without libidn: the system's name then serves
    // as both forms.
    if (!LibIDN::valid()) return;

    char *utf8 = nullptr;
    try
    {
        code = LibIDN::idna_to_unicode_8z8z(buffer, &utf8, IDNA_ALLOW_UNASSIGNED);
        if (code != IDNA_SUCCESS) fail(code);
    }
    catch (...)
    {
        release();
        throw;
    }
    // From here the two forms are separate strings even when their text is equal; copying merges
    // them again.
    _utf8 = utf8;
}

Hostname::Hostname(const Hostname &other)
{
    if (other._utf8 == nullptr) return;
    _utf8 = duplicate(other._utf8);
    // Forms that differ at most in case collapse into one string, the UTF-8 one here and the ASCII
    // one in copy assignment.
    if (other.shared() || strcasecmp(other._utf8, other._ascii) == 0)
    {
        _ascii = _utf8;
        return;
    }
    try
    {
        _ascii = duplicate(other._ascii);
    }
    catch (...)
    {
        free(_utf8);
        throw;
    }
}

Hostname::Hostname(Hostname &&other) noexcept
    : _utf8(std::exchange(other._utf8, nullptr)), _ascii(std::exchange(other._ascii, nullptr))
{
}

Hostname &Hostname::operator=(const Hostname &other)
{
    if (this == &other) return *this;
    // The new strings are built aside: if an allocation fails, copy frees what it got and this
    // name stays unchanged. After the swap, copy releases the old strings.
    Hostname copy;
    if (other._ascii != nullptr)
    {
        copy._ascii = duplicate(other._ascii);
        if (other.shared() || strcasecmp(other._utf8, other._ascii) == 0)
            copy._utf8 = copy._ascii;
        else
            copy._utf8 = duplicate(other._utf8);
    }
    std::swap(_utf8, copy._utf8);
    std::swap(_ascii, copy._ascii);
    return *this;
}

Hostname &Hostname::operator=(Hostname &&other) noexcept
{
    // Without this test, release() would free the very strings about to be taken.
    if (this == &other) return *this;
    release();
    _utf8 = std::exchange(other._utf8, nullptr);
    _ascii = std::exchange(other._ascii, nullptr);
    return *this;
}

Hostname::~Hostname()
{
    release();
}

void Hostname::release()
{
    // A shared string is left to the next free, and the nulls set afterwards let release() run
    // again without a double free.
    if (!shared()) free(_utf8);
    free(_ascii);
    _utf8 = _ascii = nullptr;
}

bool Hostname::contains(const Hostname &other) const
{
    // An empty name contains nothing and lies in nothing. In the call below the outer name goes
    // second: mail.example.com lies in example.com, badexample.com does not.
    if (_ascii == nullptr || other._ascii == nullptr) return false;
        // libresolv marks its name helpers deprecated, yet they are the dependency's interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return ns_samedomain(other._ascii, _ascii) == 1;
#pragma GCC diagnostic pop
}

} // namespace Norvander::Dns
