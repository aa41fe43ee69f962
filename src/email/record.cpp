#include "email/record.h"

#include "foundation/json/processor.h"

namespace Email
{

namespace
{
class Text : public Norvander::JSON::Processor
{
public:
    explicit Text(std::string &target) : _target(target) {}
    size_t process(const char *data, size_t size) override
    {
        _target.append(data, size);
        return size;
    }

private:
    std::string &_target;
};
} // namespace

Norvander::JSON::Value &Record::document() const
{
    if (!_compact) return _document;
    _compact = false;
    _document = Norvander::JSON::parse(_text.data(), _text.size());
    std::string().swap(_text);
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
    std::string text;
    Text collector(text);
    char buffer[4096];
    _document.dumpto(collector, buffer, sizeof buffer);
    text.shrink_to_fit();
    _patched.reset();
    _document = Norvander::JSON::Value();
    _text = std::move(text);
    _compact = true;
    return true;
}

} // namespace Email
