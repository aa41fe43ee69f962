#pragma once
#include "foundation/filter/filter.h"
#include "foundation/filter/smtpdecode.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Smtp
{

/**
 * The message text of one DATA phase: input goes through the SMTP decoder
 * (dot-stuffing removed, end marker found) into one growing block. Once the
 * text reaches the maximum size it is dropped and the rest of the message is
 * decoded and discarded too, so a session never holds much more than the limit.
 * A text of exactly the limit fits. Lines of our own (the trace field) may be put
 * on top of the complete text in the same block, so that the record's copy of
 * both is made at once.
 */
class Data : private Norvander::Filter::Result
{
public:
    /// `bareLf`: the decoder takes LF alone as a line end (local input, never a peer's DATA).
    explicit Data(uint64_t maximum, bool bareLf = false);
    Data(const Data &) = delete;
    Data &operator=(const Data &) = delete;
    ~Data() override = default;

    /// Decodes a chunk of input; the bytes taken: all of it, or those through the end marker.
    size_t feed(const char *data, size_t size);
    /// Takes a chunk as it is, past the decoder (input that is no SMTP data), under the same maximum.
    void keep(const char *data, size_t size) { append(data, size, false); }
    /// The end marker was seen.
    bool done() const { return _end > 0; }
    bool overflow() const { return _overflow; }
    /// The message text as it came, without the lines on top.
    std::string_view text() const { return std::string_view(_text).substr(_top); }
    /// The lines on top, then the text: one block.
    std::string_view whole() const { return _text; }
    /// Puts the lines on top of the complete text (replacing any put there before); views of the text end.
    void top(const std::string &lines);
    /// Ready for the next message.
    void clear();

private:
    size_t append(const char *data, size_t size, bool stable) override;

    uint64_t _maximum;
    std::string _text;
    Norvander::Filter::SmtpDecode _decoder;
    size_t _end = 0;
    size_t _top = 0;
    bool _overflow = false;
};

} // namespace Smtp
