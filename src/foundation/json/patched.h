#pragma once
#include "foundation/json/patch.h"
#include "foundation/json/pointer.h"
#include "foundation/json/value.h"

#include <vector>

namespace Norvander::JSON
{

/**
 * Undoable changes to a caller's document: every change reports success and
 * records its inverse, so revert() gives back the document as it was when this
 * object was made. The document handle is never rebound; every holder of the
 * document sees each change. Values stored into the document are deep copies,
 * so patched documents never share containers with a patch or with each other.
 * One thread at a time.
 */
class Patched
{
public:
    /// Shares `document`; the changes are made in the caller's JSON.
    explicit Patched(Value &document) : _document(document) {}
    virtual ~Patched() = default;

    /// Only objects and arrays can be changed; otherwise every change fails and nothing is recorded.
    bool patchable() const;
    const Value &value() const { return _document; }

    void set(const char *name, const Value &value);
    /// Creates missing containers on the way, like making nested directories.
    void set(const Pointer &path, const Value &value);
    bool add(const Pointer &path, const Value &value);
    bool remove(const Pointer &path);
    bool replace(const Pointer &path, const Value &value);
    bool move(const Pointer &from, const Pointer &path);
    bool copy(const Pointer &from, const Pointer &path);
    bool test(const Pointer &path, const Value &value) const;
    bool apply(const Patch::Operation &operation);
    /// All or nothing: on the first failure every change of this patch is taken back.
    bool patch(const Patch &patch);

    /// Applies one inverse directly, recording nothing.
    void revert(const Patch::Operation &operation);
    /// Takes back every recorded change, newest first, and empties the log.
    const Value &revert();

private:
    /// The add without copying, for values that are already the document's own.
    bool store(const Pointer &path, const Value &value);
    void rollback(size_t length);

    Value _document;
    std::vector<Patch::Operation> _log;
};

} // namespace Norvander::JSON
