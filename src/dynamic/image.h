#pragma once
/*
 * MagickWand, for probing image dimensions: one library object, made on the
 * first instance() call, holding its six bindings as members. Without the
 * library instance() throws the not-found exception of the first binding, on
 * every call. Wands are the caller's; any thread.
 */
#include "dynamic/function.h"
#include "dynamic/library.h"

#include <cstddef>

namespace Norvander::Image
{

struct MagickWand;
using MagickBooleanType = int;

class Library
{
public:
    static const Library &instance();

    Library();
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;
    virtual ~Library() = default;

    Dynamic::Library library;
    template <typename Sig> using Entry = Dynamic::Function<Sig>;
    Entry<MagickWand *()> NewMagickWand{library, "NewMagickWand"};
    Entry<MagickWand *(MagickWand *)> DestroyMagickWand{library, "DestroyMagickWand"};
    Entry<MagickBooleanType(MagickWand *, const char *path)> MagickReadImage{library, "MagickReadImage"};
    Entry<MagickBooleanType(MagickWand *, const void *data, size_t size)> MagickReadImageBlob{library,
                                                                                              "MagickReadImageBlob"};
    Entry<size_t(MagickWand *)> MagickGetImageWidth{library, "MagickGetImageWidth"};
    Entry<size_t(MagickWand *)> MagickGetImageHeight{library, "MagickGetImageHeight"};
};

} // namespace Norvander::Image
