#include "mail/extracted.h"

namespace Norvander::Mail
{

Mime::Value field(const Mime::Header &header, const char *name)
{
    return header.get(name);
}

std::vector<Mime::Value> fields(const Mime::Header &header, const char *name)
{
    return header.all(name);
}

ExtractedBody::ExtractedBody(const Mime::Object *part) : _part(part)
{
    part->body.decode(&_memory);
    _memory.collapse();
}

ExtractedMime::ExtractedMime(const Mime::Object *part) : ExtractedBody(part), _entity(text(), size()) {}

} // namespace Norvander::Mail
