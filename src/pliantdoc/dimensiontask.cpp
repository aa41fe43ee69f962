/*
 * Asks the context for an image's size and posts it back in a result that owns the task.
 */
#include "pliantdoc/dimensiontask.h"

#include "pliantdoc/context.h"

namespace Pliantdoc
{

void DimensionTask::execute(Context &context)
{
    context.size(_url, [this](const Norvander::Responsive::Dimension &dimension)
                 { answer(std::make_unique<DimensionResult>(this, dimension)); });
}

} // namespace Pliantdoc
