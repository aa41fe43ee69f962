#include "dynamic/image.h"

#include "dynamic/libraries.h"

namespace Norvander::Image
{

Library::Library() : library(Dynamic::Versions::magickWand) {}

const Library &Library::instance()
{
    static const Library object;
    return object;
}

} // namespace Norvander::Image
