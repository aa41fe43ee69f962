#include "mime/params.h"

#include "foundation/filter/linelength.h"
#include "foundation/filter/string.h"
#include "foundation/filter/wordwrap.h"
#include "mime/capabilities.h"
#include "mime/comment.h"
#include "mime/partialparams.h"
#include "mime/quotedstring.h"
#include "mime/whitespace.h"

#include <cstring>
#include <stdexcept>

namespace Norvander::Mime
{

namespace
{
// The offset of the next ";" outside comments and quoted strings, or the size when a token fails or none follows.
size_t nextSemicolon(const char *data, size_t size, size_t position)
{
    try
    {
        while (position < size)
        {
            char c = data[position];
            if (c == ';') return position;
            if (c == '(')
                position += Comment(data + position, size - position).size;
            else if (c == '"')
                position += QuotedString(data + position, size - position).size;
            else
                ++position;
        }
    }
    catch (const std::runtime_error &)
    {
    }
    return size;
}
} // namespace

Params::Params(const char *data, size_t size, bool strict)
{
    PartialParams partial(this);
    size_t position = 0;
    try
    {
        while (true)
        {
            position += Whitespace(data + position, size - position, true).size;
            // a type without parameters is the common case: not worth a thrown parse error per body written
            if (position == size) break;
            try
            {
                auto param = std::make_shared<Param>(data + position, size - position, strict);
                position += param->consumed();
                if (param->key.partial)
                    partial.add(std::move(param));
                else
                    _params.push_back(std::move(param));
            }
            catch (const std::runtime_error &)
            {
                position = nextSemicolon(data, size, position);
            }
            position += Whitespace(data + position, size - position, true).size;
            if (position + 1 < size && data[position] == ';')
                ++position;
            else
                break;
        }
    }
    catch (const std::runtime_error &)
    {
        // An unfinished comment between parameters ends the list.
    }
}

std::shared_ptr<Param> Params::parameter(const char *name) const
{
    size_t length = strlen(name);
    for (const auto &param : _params)
        if (param->key.equals(name, length)) return param;
    return nullptr;
}

const std::string &Params::get(const char *name) const
{
    static const std::string empty;
    auto param = parameter(name);
    return param == nullptr ? empty : param->value.value;
}

bool Params::set(const char *name, const std::string &value)
{
    try
    {
        auto replacement = std::make_shared<Param>(name, value);
        for (auto &param : _params)
            if (param->key.equals(replacement->key))
            {
                param = std::move(replacement);
                return true;
            }
        _params.push_back(std::move(replacement));
        return true;
    }
    catch (const std::runtime_error &)
    {
        return false;
    }
}

bool Params::set(const char *name, const char *value)
{
    return set(name, std::string(value == nullptr ? "" : value));
}

template <class Output>
uint64_t Params::encodeAll(const Capabilities &capabilities, Output *result, bool persistent) const
{
    uint64_t total = 0;
    for (const auto &param : _params)
    {
        total += result->append("; ", 2, true);
        total += param->encode(capabilities, result, persistent);
    }
    return total;
}

uint64_t Params::encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const
{
    return encodeAll(capabilities, result, persistent);
}

uint64_t Params::encode(const Capabilities &capabilities, Filter::LineLength *result, bool persistent) const
{
    return encodeAll(capabilities, result, persistent);
}

uint64_t Params::encodeAfter(const char *head, size_t size, const Capabilities &capabilities, Filter::Result *result,
                             bool persistent) const
{
    uint64_t total = result->append(head, size, persistent);
    return total + encode(capabilities, result, persistent);
}

uint64_t Params::encodeAfter(const char *head, size_t size, const Capabilities &capabilities,
                             Filter::LineLength *result, bool /* the words are copies */) const
{
    // Folds go only where a parameter, or a section of one, begins: a blank inside a quoted value is part of the
    // value, and a word wrapper would fold there and merge a run of blanks into one.
    Filter::WordWrap::Encoder words(result, capabilities.lengths);
    uint64_t total = 0;
    std::string word(head, size);
    for (const auto &param : _params)
    {
        std::string text;
        Filter::String sink(&text);
        param->encode(&sink, capabilities.lengths.characters - 1, false);
        total += words.append(word.append(";"));
        word.clear();
        // A split parameter comes with its own folds before each section.
        for (size_t start = 0;;)
        {
            size_t fold = text.find("\r\n ", start);
            if (!word.empty()) total += words.append(word);
            word = text.substr(start, fold == std::string::npos ? std::string::npos : fold - start);
            if (fold == std::string::npos) break;
            start = fold + 3;
        }
    }
    if (!word.empty()) total += words.append(word);
    return total + result->flush();
}

} // namespace Norvander::Mime
