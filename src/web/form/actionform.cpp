#include "web/form/actionform.h"

#include "httpd/variables.h"

#include <stdexcept>

namespace Web
{

ActionForm::ActionForm(const Norvander::Httpd::Variables &variables) : _action(variables.get("action"))
{
    if (_action == nullptr) throw std::runtime_error("action not set");
}

void ActionForm::check() const
{
    if (_value.type() != fjson_type_object) throw std::runtime_error("invalid parameters");
}

} // namespace Web
