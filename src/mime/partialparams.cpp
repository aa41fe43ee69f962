/*
 * Joins the numbered sections of split parameters into whole ones and appends them to the Params
 * list. The work happens in the destructor: it indexes the later sections, then walks the section
 * 0 entries in stored order and collects 1, 2, 3 and so on for each until one is missing. Sections
 * without a section 0, or behind a gap, are dropped.
 */
#include "mime/partialparams.h"

#include "mime/paramcharset.h"
#include "mime/paramdecoder.h"
#include "mime/params.h"

#include <cctype>
#include <stdexcept>

namespace Norvander::Mime
{

namespace
{
std::string indexKey(const ParamKey &key, size_t section)
{
    // The name is lowercased so that "Title*1" is found for "title*0"; its index key is "1*title".
    std::string text = std::to_string(section) + "*";
    for (size_t i = 0; i < key.length; ++i)
        text += static_cast<char>(tolower(static_cast<unsigned char>(key.name[i])));
    return text;
}
} // namespace

void PartialParams::index()
{
    for (size_t i = 0; i < _sections.size(); ++i)
        if (_sections[i]->key.section != 0) _index[indexKey(_sections[i]->key, _sections[i]->key.section)].push_back(i);
}

std::shared_ptr<Param> PartialParams::take(const Param &first, size_t section)
{
    auto found = _index.find(indexKey(first.key, section));
    if (found == _index.end() || found->second.empty()) return nullptr;
    size_t position = found->second.front();
    found->second.pop_front();
    --_remaining;
    // The move leaves a null pointer in _sections, which the destructor's cursor tests for; the
    // popped index entry keeps the slot from being handed out twice.
    return std::move(_sections[position]);
}

void PartialParams::decode(Param &first)
{
    // head points into this text, so it has to outlive the decoding.
    std::string text = std::move(first.value.value);
    first.value.value.clear();
    try
    {
        ParamCharset head(text.data(), text.size());
        ParamDecoder decoder(head.charset.c_str());
        decoder.decode(head.text, head.size);
        for (size_t n = 1;; ++n)
        {
            auto section = take(first, n);
            if (section == nullptr) break;
            if (section->key.extended)
                decoder.decode(section->value.value.data(), section->value.value.size());
            else
                decoder.append(section->value.value);
        }
        first.value.value = std::move(decoder.output);
    }
    catch (const std::runtime_error &)
    {
        // A bad charset part leaves the value empty and the later sections unused.
    }
}

PartialParams::~PartialParams()
{
    index();
    // Only later sections are taken out of order, so the next section 0 is never behind this cursor.
    size_t cursor = 0;
    while (_remaining > 0)
    {
        std::shared_ptr<Param> first;
        for (; cursor < _sections.size(); ++cursor)
            if (_sections[cursor] != nullptr && _sections[cursor]->key.section == 0)
            {
                first = std::move(_sections[cursor++]);
                --_remaining;
                break;
            }
        if (first == nullptr) break;
        if (first->key.extended)
            decode(*first);
        else
            for (size_t n = 1;; ++n)
            {
                auto section = take(*first, n);
                if (section == nullptr) break;
                first->value.value += section->value.value;
            }
        // Reached after a failed decode too, so such a parameter is kept with an empty value.
        _params->_params.push_back(std::move(first));
    }
}

} // namespace Norvander::Mime
