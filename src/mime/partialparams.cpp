#include "mime/partialparams.h"

#include "mime/paramcharset.h"
#include "mime/paramdecoder.h"
#include "mime/params.h"

#include <stdexcept>

namespace Norvander::Mime
{

std::shared_ptr<Param> PartialParams::take(const Param &first, size_t section)
{
    for (auto &candidate : _sections)
        if (candidate != nullptr && candidate->key.section == section && candidate->key.equals(first.key))
        {
            --_remaining;
            return std::move(candidate);
        }
    return nullptr;
}

void PartialParams::decode(Param &first)
{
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
    while (_remaining > 0)
    {
        std::shared_ptr<Param> first;
        for (auto &candidate : _sections)
            if (candidate != nullptr && candidate->key.section == 0)
            {
                first = std::move(candidate);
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
        _params->_params.push_back(std::move(first));
    }
}

} // namespace Norvander::Mime
