#include "responsive/htmlcreator.h"

#include "responsive/element.h"
#include "responsive/implementation.h"
#include "responsive/result.h"

#include <stdexcept>

namespace Norvander::Responsive
{

void HTMLCreator::prepare(const Element &element)
{
    try
    {
        if (auto generator = element.prepare(this, _flags)) _generators.append(std::move(generator));
    }
    catch (const std::runtime_error &error)
    {
        _errors.append(error);
    }
}

HTMLCreator::~HTMLCreator()
{
    if ((_errors.empty() || (_flags & Flags::ignoreErrors) != 0) && _document->readOnly()->responsive())
    {
        try
        {
            buildPage(*_page, *_document, _generators.list(), _flags, _document->data().get());
        }
        catch (const std::runtime_error &error)
        {
            _errors.append(error);
        }
    }
    _generators = Generators();
    _document.reset();
}

} // namespace Norvander::Responsive
