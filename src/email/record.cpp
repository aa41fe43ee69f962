#include "email/record.h"

#include "foundation/json/processor.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace Email
{

Norvander::JSON::Value &Record::document() const
{
    if (!_compact) return _document;
    _compact = false;
    _document = Norvander::JSON::parse(_text.get(), _size);
    _text.reset();
    _size = 0;
    _owner->onExpanded(_document);
    return _document;
}

Norvander::JSON::Patched &Record::patched() const
{
    document();
    if (!_patched) _patched = std::make_unique<Norvander::JSON::Patched>(_document);
    _edited = true;
    return *_patched;
}

const Norvander::JSON::Value &Record::revert()
{
    if (!_edited) return document();
    _edited = false;
    return _patched->revert();
}

bool Record::compact()
{
    if (_compact) return true;
    if (_edited || _document.type() != fjson_type_object) return false;
    // The text is written into the thread's buffer and copied only once the tree is gone: held messages are made one
    // after the other, and each one's text then fills the room its tree left instead of leaving a hole there.
    thread_local std::string text;
    text.clear();
    Norvander::JSON::Appender collector(text);
    char buffer[4096];
    _document.dumpto(collector, buffer, sizeof buffer);
    if (text.size() > UINT32_MAX) return false;
    _patched.reset();
    _document = Norvander::JSON::Value();
    _text = std::make_unique_for_overwrite<char[]>(text.size());
    std::copy(text.begin(), text.end(), _text.get());
    _size = static_cast<uint32_t>(text.size());
    _compact = true;
    if (text.capacity() > (1U << 20)) std::string().swap(text);
    return true;
}

} // namespace Email
