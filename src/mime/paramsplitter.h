#pragma once
#include "foundation/filter/filter.h"
#include "mime/formatting.h"

#include <cstddef>
#include <cstdint>

namespace Norvander::Mime
{

class ParamKey;

/**
 * Writes one parameter as a token, a quoted string or the RFC 2231 extended form
 * with "utf-8''" (every value with a byte that is not printable ASCII, so that no
 * 8-bit byte reaches a 7-bit peer even where a bare token would do), split into numbered sections on new lines when it
 * does not fit a line of `limit` characters. An escape never straddles a section break. Destruction writes the closing
 * double quote of the quoted form.
 */
class ParamSplitter : public Filter::Filter
{
public:
    enum Form
    {
        Token,
        Quoted,
        Extended,
    };

    ParamSplitter(Result *next, const ParamKey &key, const char *value, size_t size, size_t limit);
    ~ParamSplitter() override;

    /// Takes the whole value once.
    using Filter::process;
    size_t process(const char *data, size_t size, bool persistent) override;

    /// Writes the closing double quote of the quoted form; returns every byte the parameter took.
    uint64_t finish();

private:
    size_t cost(char c) const;
    /// The position on the line after the head of that section.
    size_t headLength(uint64_t section) const;
    void head();
    void run(const char *data, size_t size, bool persistent);

    const ParamKey &_key;
    Formatting _formatting;
    Form _form;
    bool _split = false;
    uint64_t _section = 0;
    size_t _limit;
    size_t _position = 0;
    uint64_t _written = 0;
    bool _finished = false;
};

} // namespace Norvander::Mime
