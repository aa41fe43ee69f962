#pragma once
/*
 * The console's rewrite-action form: the posted variables of "/rewriteaction"
 * turned into the keyword and the JSON value that a `rewrite_actions` row stores
 * and the loader reads back. Built and dropped within one request.
 */
#include "web/form/actionform.h"

namespace Rewrites
{

class Value : public Web::ActionForm
{
public:
    /// Throws std::runtime_error "action not set" and "invalid parameters".
    explicit Value(const Norvander::Httpd::Variables &variables);
};

} // namespace Rewrites
