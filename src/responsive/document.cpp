#include "responsive/document.h"

#include "dynamic/xml.h"

#include <stdexcept>

namespace Norvander::Responsive
{

Document::Document(const JSON::Value &json) : _implementation(std::make_shared<DocumentImplementation>(json))
{
    if (!XML::available()) throw std::runtime_error("Missing libxml2");
}

} // namespace Norvander::Responsive
