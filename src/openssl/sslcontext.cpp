/*
 * Creates an SSL_CTX for a role, for a server with certificate and key files, or for a server
 * within a version range, and frees it on destruction. If OpenSSL gives no context the object
 * still exists with a null pointer, and the setters then do nothing or return 0. set_cipher_list()
 * changes this context and falls back to its former list, while refusedCiphers() tries a string on
 * a scratch context. Where a failure is reported by the result alone, the thread's error queue is
 * cleared afterwards.
 */
#include "openssl/sslcontext.h"

#include "openssl/sslcipherlist.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace Norvander::OpenSSL
{

namespace
{

constexpr long optionNoSslV3 = 0x02000000; // SSL_OP_NO_SSLv3
constexpr int controlMode = 33;            // SSL_CTRL_MODE
constexpr long modeMovingWriteBuffer = 2;  // SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER
constexpr int controlMinVersion = 123;     // SSL_CTRL_SET_MIN_PROTO_VERSION
constexpr int controlMaxVersion = 124;     // SSL_CTRL_SET_MAX_PROTO_VERSION
constexpr int fileTypePem = 1;             // SSL_FILETYPE_PEM

// The socket's output buffer may move between two attempts of one write.
void allowMovingBuffer(SSL_CTX *context)
{
    // This control adds the bit to the modes already set. Without it, OpenSSL fails a retry from
    // another buffer address as a bad write retry.
    OpenSSL::SSL_CTX_ctrl(context, controlMode, modeMovingWriteBuffer, nullptr);
}

} // namespace

SslContext::SslContext(Mode mode)
{
    configure(mode);
}

void SslContext::configure(Mode mode)
{
    // DANE mode is a client too, so it also gets the client method and the default trust store.
    _client = mode != Mode::server;
    _context = OpenSSL::SSL_CTX_new(_client ? OpenSSL::TLS_client_method() : OpenSSL::TLS_server_method());
    if (_context == nullptr) return;
    try
    {
        OpenSSL::SSL_CTX_set_options(_context, optionNoSslV3);
        allowMovingBuffer(_context);
        if (_client) OpenSSL::SSL_CTX_set_default_verify_paths(_context);
        // OpenSSL needs DANE enabled on the context before any connection made from it can enable
        // it.
        if (mode == Mode::dane) OpenSSL::SSL_CTX_dane_enable(_context);
    }
    catch (...)
    {
        OpenSSL::SSL_CTX_free(_context);
        // Leaves no dangling pointer that the destructor or a later call could use.
        _context = nullptr;
        throw;
    }
}

SslContext::SslContext(const char *certificate, const char *key)
{
    configure(Mode::server);
    if (_context == nullptr) return;
    try
    {
        // Unreadable files leave the context without certificate or key; check_private_key() tells.
        OpenSSL::SSL_CTX_use_certificate_chain_file(_context, certificate);
        OpenSSL::SSL_CTX_use_PrivateKey_file(_context, key, fileTypePem);
        allowMovingBuffer(_context);
    }
    catch (...)
    {
        // The destructor does not run for an object whose constructor throws, so the context is
        // freed here.
        OpenSSL::SSL_CTX_free(_context);
        throw;
    }
    // What a failed load queued must not pass for the next failure of this thread.
    OpenSSL::ERR_clear_error();
}

SslContext::SslContext(int min, int max)
{
    _context = OpenSSL::SSL_CTX_new(OpenSSL::TLS_server_method());
    if (_context == nullptr) return;
    try
    {
        // Zero sets no bound: OpenSSL then takes the lowest version it supports, and for the
        // maximum below the highest.
        if (OpenSSL::SSL_CTX_ctrl(_context, controlMinVersion, min, nullptr) == 0)
            throw std::runtime_error("invalid min version for context");
        if (OpenSSL::SSL_CTX_ctrl(_context, controlMaxVersion, max, nullptr) == 0)
            throw std::runtime_error("invalid max version for context");
        allowMovingBuffer(_context);
    }
    catch (...)
    {
        OpenSSL::SSL_CTX_free(_context);
        throw;
    }
}

SslContext::~SslContext()
{
    if (_context != nullptr) OpenSSL::SSL_CTX_free(_context);
}

void SslContext::set_security_level(int level)
{
    if (_context != nullptr) OpenSSL::SSL_CTX_set_security_level(_context, level);
}

bool SslContext::check_private_key() const
{
    if (_context == nullptr) return false;
    const bool matching = OpenSSL::SSL_CTX_check_private_key(_context) == 1;
    OpenSSL::ERR_clear_error();
    return matching;
}

int SslContext::set_cipher_list(const char *ciphers)
{
    if (_context == nullptr) return 0;
    // OpenSSL 3 drops the older suites even when the string selects none of them; they are put back.
    std::string previous;
    // Remembers the current list as one string joined by colons. TLS 1.3 suites, whose names start
    // with "TLS_", are left out because SSL_CTX_set_cipher_list() does not govern them.
    for (const auto &cipher : SslCipherList(*this))
        if (strncmp(cipher.name(), "TLS_", 4) != 0) previous.append(previous.empty() ? "" : ":").append(cipher.name());
    const int result = OpenSSL::SSL_CTX_set_cipher_list(_context, ciphers);
    // The caller still gets 0 for its own string, even when the old list is back in force.
    if (result == 0 && !previous.empty()) OpenSSL::SSL_CTX_set_cipher_list(_context, previous.c_str());
    OpenSSL::ERR_clear_error();
    return result;
}

// Returns the first element that selects nothing, the whole string if only the combination fails,
// or an empty string if all is accepted. Elements are tried singly because OpenSSL skips unknown
// names as long as others select something: in "HIGH:FOO", "HIGH" passes and "FOO" is returned.
std::string SslContext::refusedCiphers(const char *ciphers)
{
    const SslContext scratch(Mode::server);
    // With no scratch context nothing can be tried, so the whole string counts as refused.
    if (scratch._context == nullptr) return ciphers;
    std::string refused;
    const std::string text(ciphers);
    // OpenSSL's separators between the elements of a cipher string
    for (size_t at = 0; at <= text.size() && refused.empty();)
    {
        size_t end = text.find_first_of(": ,;", at);
        if (end == std::string::npos) end = text.size();
        const std::string element = text.substr(at, end - at);
        at = end + 1;
        // an exclusion of what this library lacks leaves the list as it was meant; only what selects must select
        if (element.empty() || element[0] == '!' || element[0] == '-') continue;
        // A leading plus only moves ciphers already selected and would select nothing alone, so
        // the bare name is tried.
        const std::string name = element[0] == '+' ? element.substr(1) : element;
        if (name == "@STRENGTH") continue;
        if (name.rfind("@SECLEVEL=", 0) == 0)
        {
            // The prefix takes 10 characters, so one digit makes 11: "@SECLEVEL=2" passes,
            // "@SECLEVEL=6" and "@SECLEVEL=12" are refused.
            if (name.size() == 11 && name[10] >= '0' && name[10] <= '5') continue;
        }
        else if (!name.empty() && OpenSSL::SSL_CTX_set_cipher_list(scratch._context, name.c_str()) == 1)
            continue;
        refused = element;
    }
    OpenSSL::ERR_clear_error();
    // Elements that each select something can still cancel out, as in "HIGH:!HIGH", so the full
    // string is tried last.
    if (refused.empty() && OpenSSL::SSL_CTX_set_cipher_list(scratch._context, ciphers) != 1) refused = ciphers;
    OpenSSL::ERR_clear_error();
    return refused;
}

int SslContext::set_ciphersuites(const char *suites)
{
    // Sets the TLS 1.3 suites, which are kept apart from the list of set_cipher_list().
    return _context == nullptr ? 0 : OpenSSL::SSL_CTX_set_ciphersuites(_context, suites);
}

int SslContext::set_CAfile(const char *file)
{
    return _context == nullptr ? 0 : OpenSSL::SSL_CTX_load_verify_locations(_context, file, nullptr);
}

int SslContext::set_CAdir(const char *directory)
{
    return _context == nullptr ? 0 : OpenSSL::SSL_CTX_load_verify_locations(_context, nullptr, directory);
}

} // namespace Norvander::OpenSSL
