#pragma once
/*
 * MagickWand, for probing image dimensions: one library object, made on the
 * first instance() call, holding its six mandatory bindings and the optional
 * ones that bound its work (attribute-only reading, resource limits, progress)
 * as members. Without the library instance() throws the not-found exception of
 * the first binding, on every call. Wands are the caller's; any thread.
 */
#include "dynamic/function.h"
#include "dynamic/library.h"

#include <cstddef>

namespace Norvander::Image
{

struct MagickWand;
using MagickBooleanType = int;
using MagickOffsetType = long long;
using MagickSizeType = unsigned long long;
/// Called by the coders as they go; returning false (0) cancels the read.
using MagickProgressMonitor = MagickBooleanType (*)(const char *tag, MagickOffsetType offset, MagickSizeType extent,
                                                    void *data);
/// MagickCore's ResourceType, whose numbering differs between major versions.
using ResourceType = int;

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

    template <typename Sig> using Optional = Dynamic::OptionalFunction<Sig>;
    Optional<MagickBooleanType(MagickWand *, const void *data, size_t size)> MagickPingImageBlob{library,
                                                                                                 "MagickPingImageBlob"};
    Optional<void()> MagickWandGenesis{library, "MagickWandGenesis"};
    /// The release text; `version` receives the number, 0x69B for 6.9.11.
    Optional<const char *(size_t *version)> MagickGetVersion{library, "MagickGetVersion"};
    Optional<MagickBooleanType(ResourceType type, MagickSizeType limit)> MagickSetResourceLimit{
        library, "MagickSetResourceLimit"};
    Optional<MagickProgressMonitor(MagickWand *, MagickProgressMonitor monitor, void *data)> MagickSetProgressMonitor{
        library, "MagickSetProgressMonitor"};
};

} // namespace Norvander::Image
