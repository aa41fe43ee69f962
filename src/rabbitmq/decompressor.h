#pragma once
#include "foundation/filter/filter.h"
#include "foundation/filter/gunzip.h"
#include "foundation/json/tokenizer.h"
#include "foundation/json/value.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace RabbitMQ
{

/**
 * Assembles the JSON record of one broker delivery from its body frames, through
 * a gzip decoder when the delivery says it is gzip-encoded. The owner calls
 * `begin`, `encoding`, `add` for each body frame and `finish`, from its broker
 * callbacks, on its own thread; one delivery at a time.
 */
class Decompressor : public Norvander::Filter::Result
{
public:
    Decompressor();
    Decompressor(const Decompressor &) = delete;
    Decompressor &operator=(const Decompressor &) = delete;
    ~Decompressor() override;

    /// The start of a delivery: forgets everything of the last one.
    void begin();
    /// The delivery's content encoding: "gzip" (any case) is gzip; anything else, empty included, plain JSON.
    void encoding(std::string_view encoding);
    /// Whether the current delivery is gzip-encoded.
    bool gzip() const { return _gzip; }
    /// The bytes of the delivery's body as they came.
    size_t size() const { return _size; }
    /// The start of the text the record is read from (after gzip decoding), at most `prefixed` bytes.
    const std::string &prefix() const { return _prefix; }
    static constexpr size_t prefixed = 160;
    /// One body frame.
    void add(const char *data, size_t size);
    /// The end of the delivery: its record, null when the text was incomplete or no JSON (also a second text after
    /// the record), or its gzip stream damaged or cut short.
    Norvander::JSON::Value finish();

    /// Decoded text towards the record.
    size_t append(const char *data, size_t size, bool flag) override;

private:
    bool _gzip = false;
    Norvander::Filter::Gunzip _gunzip;
    Norvander::JSON::Tokenizer _tokenizer;
    Norvander::JSON::Value _value;
    /// The body is no JSON text (a parse error, or more than white space after the record): the rest is ignored.
    bool _failed = false;
    size_t _size = 0;
    std::string _prefix;
};

} // namespace RabbitMQ
