#include "foundation/filter/mimeword.h"

#include "foundation/filter/base64decode.h"
#include "foundation/filter/charset.h"
#include "foundation/filter/mimehex.h"

#include <cctype>
#include <memory>
#include <stdexcept>

namespace Norvander::Filter
{

namespace
{

/// Counts what reaches the real result, so a failure part way still reports what was written.
class Counter : public Result
{
public:
    explicit Counter(Result *next) : _next(next) {}

    using Result::append;
    size_t append(const char *data, size_t size, bool stable) override
    {
        size_t written = _next->append(data, size, stable);
        count += written;
        return written;
    }
    size_t flush() override { return _next->flush(); }

    size_t count = 0;

private:
    Result *_next;
};

} // namespace

MimeWord::MimeWord(const char *data, size_t size, bool stable) : _data(data), _size(size), _stable(stable)
{
    if (size <= 7 || data[0] != '=' || data[1] != '?' || data[size - 2] != '?' || data[size - 1] != '=') return;
    const char *end = data + size;
    const char *question = nullptr;
    // Room must be left for the encoding letter, "?" and the closing "?=" (the text may be empty).
    for (const char *p = data + 2; p <= end - 5; ++p)
        if (*p == '?')
        {
            question = p;
            break;
        }
    if (question == nullptr) return;
    char encoding = static_cast<char>(tolower(static_cast<unsigned char>(question[1])));
    if ((encoding != 'q' && encoding != 'b') || question[2] != '?') return;
    _charset.assign(data + 2, question);
    size_t star = _charset.find('*');
    if (star != std::string::npos) _charset.resize(star);
    _encoding = encoding;
    _data = question + 3;
    _size = static_cast<size_t>(end - 2 - _data);
}

size_t MimeWord::writeQ(Result *converter) const
{
    const char *end = _data + _size;
    const char *run = _data;
    auto pass = [&](const char *upto)
    {
        if (upto > run) converter->append(run, static_cast<size_t>(upto - run), false);
    };
    for (const char *p = _data; p < end; ++p)
    {
        if (*p == '_')
        {
            pass(p);
            converter->append(" ", 1, false);
            run = p + 1;
        }
        else if (*p == '=')
        {
            pass(p);
            if (end - p < 3) return 0; // an incomplete escape ends the word
            char byte = MimeHex::byte(p + 1);
            converter->append(&byte, 1, false);
            p += 2;
            run = p + 1;
        }
    }
    pass(end);
    return 0;
}

size_t MimeWord::write(const char *charset, Result *result) const
{
    if (!encoded()) return result->append(_data, _size, _stable);
    Counter counter(result);
    std::unique_ptr<Charset> converter;
    try
    {
        converter = std::make_unique<Charset>(_charset.c_str(), charset, &counter);
    }
    catch (const std::runtime_error &)
    {
        return 0;
    }
    try
    {
        if (_encoding == 'b')
        {
            Base64Decode decoder(false, converter.get());
            decoder.process(_data, _size, false);
            decoder.flush();
        }
        else
        {
            writeQ(converter.get());
            converter->flush();
        }
    }
    catch (...)
    {
        // A B word's count is only known once decoding ends.
        return _encoding == 'b' ? 0 : counter.count;
    }
    return counter.count;
}

} // namespace Norvander::Filter
