#pragma once
/*
 * The console's response-action form: the posted variables of "/responseaction"
 * turned into the keyword and the JSON value that a `response_actions` row
 * stores and the loader reads back. Built and dropped within one request.
 */
#include "web/form/actionform.h"

namespace Responses
{

class Value : public Web::ActionForm
{
public:
    /**
     * Throws std::runtime_error with the form's words ("action not set", "invalid parameters", the property's,
     * retry's, composite's and pause's), and std::logic_error for a property kind without "property".
     */
    explicit Value(const Norvander::Httpd::Variables &variables);
};

} // namespace Responses
