#include "dynamic/image.h"

#include "dynamic/libraries.h"

namespace Norvander::Image
{

Library::Library() : library(Dynamic::Versions::magickWand) {}

const Library &Library::instance()
{
    // Never closed: MagickWand's dependencies keep what their initialisers allocate in
    // their own globals, and unloading them at exit, after every user has gone, gains nothing
    // and turns that memory into leaks for the leak checker.
    static const Library *object = new Library;
    return *object;
}

} // namespace Norvander::Image
