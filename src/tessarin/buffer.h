#pragma once
#include "tessarin/source.h"

#include <string>

namespace Tessarin
{

/// Template text held in a copy of its own.
class Buffer : public Source
{
public:
    Buffer(std::string text, int64_t version) : Source(version), _text(std::move(text)) {}
    Buffer(const char *data, size_t size, int64_t version) : Source(version), _text(data, size) {}

    const char *name() const override { return ""; }
    const char *data() const override { return _text.data(); }
    size_t size() const override { return _text.size(); }

private:
    std::string _text;
};

} // namespace Tessarin
