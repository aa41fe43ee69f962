#include "mime/canonicalizedbody.h"

#include "foundation/filter/lineends.h"
#include "foundation/filter/string.h"
#include "mime/algorithm.h"
#include "mime/body.h"
#include "openssl/openssl.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace Norvander::Mime
{

namespace
{

/// Spans shorter than this are copied into the buffer: a call down the chain costs more than copying them.
constexpr size_t direct = 1024;

bool blank(char c)
{
    return c == ' ' || c == '\t';
}

bool lineEnd(char c)
{
    return c == '\r' || c == '\n';
}

} // namespace

CanonicalizeBody::CanonicalizeBody(Filter::Result *target, bool simple) : Filter(target), _simple(simple) {}

CanonicalizeBody::~CanonicalizeBody()
{
    // Held line ends and blanks end the body and are dropped. A relaxed body with nothing left is empty, not one
    // empty line (RFC 6376 errata 3133).
    if (_simple || _content) copy("\r\n", 2);
    drain();
}

size_t CanonicalizeBody::flush()
{
    size_t total = drain();
    return total + next->flush();
}

size_t CanonicalizeBody::drain()
{
    if (_used == 0) return 0;
    size_t used = _used;
    _used = 0;
    return next->append(_buffer, used, false);
}

size_t CanonicalizeBody::copy(const char *data, size_t size)
{
    size_t total = 0;
    if (_used + size > sizeof _buffer) total = drain();
    if (size > sizeof _buffer) return total + next->append(data, size, false);
    memcpy(_buffer + _used, data, size);
    _used += size;
    return total;
}

size_t CanonicalizeBody::pass(const char *data, size_t size, bool stable)
{
    if (size < direct) return copy(data, size);
    size_t total = drain();
    return total + next->append(data, size, stable);
}

size_t CanonicalizeBody::process(const char *data, size_t size, bool stable)
{
    const char *end = data + size;
    // What the piece ends with may end the body: it goes through the rules byte by byte, never as a span.
    const char *limit = end;
    while (limit > data && (lineEnd(limit[-1]) || (!_simple && blank(limit[-1]))))
        --limit;
    if (limit > data) _content = true;
    size_t total = 0;
    // the start of the bytes that go on unchanged, up to p
    const char *run = nullptr;
    const char *p = data;
    while (p < end)
    {
        if (_newlines == 0 && !_blank && p < limit)
        {
            if (run == nullptr) run = p;
            // Nothing is held, so the byte before p is content, and so is limit[-1]: the scan may look one past
            // each byte up to it.
            p = Norvander::Filter::LineEnds::irregular(p, limit - 1, !_simple);
            if (p == limit - 1) p = limit;
            if (p == end) break;
            if (!_simple && blank(*p))
            {
                // blanks inside a line become one space here, without going through the held state
                const char *q = p + 1;
                while (q < limit && blank(*q))
                    ++q;
                if (q < limit && !lineEnd(*q))
                {
                    if (*p == ' ')
                        total += pass(run, static_cast<size_t>(p + 1 - run), stable);
                    else
                        total += pass(run, static_cast<size_t>(p - run), stable) + copy(" ", 1);
                    p = run = q;
                    continue;
                }
            }
        }
        char c = *p++;
        if (lineEnd(c) || (!_simple && blank(c)))
        {
            if (run != nullptr) total += pass(run, static_cast<size_t>(p - 1 - run), stable), run = nullptr;
            if (c == '\r')
                ++_newlines, _cr = true, _blank = false;
            else if (c == '\n')
            {
                // blanks between a CR and an LF go as line-end blanks, so the two still pair
                if (!_cr) ++_newlines;
                _cr = _blank = false;
            }
            else
                _blank = true;
            continue;
        }
        if (_newlines != 0 || _blank)
        {
            for (; _newlines != 0; --_newlines)
                total += copy("\r\n", 2);
            if (_blank) total += copy(" ", 1);
            _cr = _blank = false;
        }
        if (run == nullptr) run = p - 1;
    }
    if (run != nullptr) total += pass(run, static_cast<size_t>(p - run), stable);
    return total;
}

CanonicalizedBody::CanonicalizedBody(const Capabilities &capabilities, const Body &body, bool simple)
    : _capabilities(capabilities), _body(&body), _simple(simple)
{
}

void CanonicalizedBody::write(Filter::Result *target) const
{
    CanonicalizeBody chain(target, _simple);
    _body->encode(_capabilities, &chain, true);
}

std::string CanonicalizedBody::text() const
{
    std::string text;
    Filter::String sink(&text);
    write(&sink);
    return text;
}

namespace
{

/// Feeds what it receives to a digest, up to a limit, and counts all of it.
class Digest : public Filter::Result
{
public:
    /// `started` is a context just started for the digest, which is copied, never changed.
    Digest(EVP_MD_CTX *started, size_t limit) : _context(OpenSSL::EVP_MD_CTX_new()), _limit(limit)
    {
        if (!_context || started == nullptr || OpenSSL::EVP_MD_CTX_copy(_context.get(), started) != 1)
            throw std::runtime_error("cannot start the body digest");
    }

    using Result::append;
    size_t append(const char *data, size_t size, bool) override
    {
        size_t take = _limit == 0 ? size : std::min(size, _limit - std::min(_limit, _total));
        _total += size;
        if (take != 0 && OpenSSL::EVP_DigestUpdate(_context.get(), data, take) != 1) _failed = true;
        return size;
    }

    /// The digest in base64; empty when the limit exceeds what came.
    std::string finish()
    {
        unsigned char digest[64];
        unsigned int length = 0;
        if (OpenSSL::EVP_DigestFinal_ex(_context.get(), digest, &length) != 1 || _failed)
            throw std::runtime_error("cannot finish the body digest");
        if (_limit > _total) return {};
        // one call, where a base64 BIO chain costs more than hashing a small body
        unsigned char text[4 * sizeof digest / 3 + 4];
        int size = OpenSSL::EVP_EncodeBlock(text, digest, static_cast<int>(length));
        return std::string(reinterpret_cast<const char *>(text), static_cast<size_t>(std::max(size, 0)));
    }

private:
    struct Free
    {
        void operator()(EVP_MD_CTX *context) const { OpenSSL::EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> _context;
    size_t _limit;
    size_t _total = 0;
    bool _failed = false;
};

EVP_MD_CTX *start(const EVP_MD *md)
{
    EVP_MD_CTX *context = OpenSSL::EVP_MD_CTX_new();
    if (context != nullptr && OpenSSL::EVP_DigestInit_ex(context, md, nullptr) == 1) return context;
    OpenSSL::EVP_MD_CTX_free(context);
    return nullptr;
}

/// A context started once per digest and process, for the bodies to copy: starting one looks the digest up in the
/// library's tables, at a tenth of what hashing a small body costs. Copying only reads it, from any thread. Never
/// freed, as the library may be gone before statics are destroyed.
EVP_MD_CTX *started(const Algorithm &algorithm)
{
    static EVP_MD_CTX *const sha1 = start(OpenSSL::EVP_sha1());
    static EVP_MD_CTX *const sha256 = start(OpenSSL::EVP_sha256());
    static EVP_MD_CTX *const sha512 = start(OpenSSL::EVP_sha512());
    switch (algorithm.digest)
    {
    case Algorithm::sha1:
        return sha1;
    case Algorithm::sha256:
        return sha256;
    case Algorithm::sha512:
        return sha512;
    default:
        throw std::runtime_error("invalid body hash canonicalization algorithm");
    }
}

} // namespace

BodyHash::BodyHash(const CanonicalizedBody &body, const Algorithm &algorithm, size_t length)
{
    Digest digest(started(algorithm), length);
    body.write(&digest);
    // a length beyond the body cannot be honoured: no text matches the empty hash
    _text = digest.finish();
}

} // namespace Norvander::Mime
