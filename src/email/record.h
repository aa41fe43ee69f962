#pragma once
#include "foundation/json/patched.h"
#include "foundation/json/value.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace Email
{

/**
 * A message's record with the undo list of its rewrite edits (the interface of `Norvander::JSON::Patched`). While
 * the message only waits, the record may be held as its JSON text alone: each member of a parsed tree costs a few
 * hundred bytes of small allocations, its text a few dozen. Whoever asks for the tree gets it parsed again, and the
 * owner is told, so that what it holds of the tree joins the new one.
 */
class Record final
{
public:
    class Owner
    {
    public:
        /// The tree was parsed again from the text; `document` is the record's handle.
        virtual void onExpanded(Norvander::JSON::Value &document) = 0;

    protected:
        ~Owner() = default;
    };

    Record(Owner *owner, Norvander::JSON::Value document) : _owner(owner), _document(std::move(document)) {}
    Record(const Record &) = delete;
    Record &operator=(const Record &) = delete;

    /// The record's handle, parsed first when only the text is held. Edits through it are not undone.
    Norvander::JSON::Value &document() const;
    const Norvander::JSON::Value &value() const { return document(); }

    void set(const char *name, const Norvander::JSON::Value &value) { patched().set(name, value); }
    void set(const Norvander::JSON::Pointer &path, const Norvander::JSON::Value &value) { patched().set(path, value); }
    bool add(const Norvander::JSON::Pointer &path, const Norvander::JSON::Value &value)
    {
        return patched().add(path, value);
    }
    bool remove(const Norvander::JSON::Pointer &path) { return patched().remove(path); }
    bool replace(const Norvander::JSON::Pointer &path, const Norvander::JSON::Value &value)
    {
        return patched().replace(path, value);
    }
    bool move(const Norvander::JSON::Pointer &from, const Norvander::JSON::Pointer &path)
    {
        return patched().move(from, path);
    }
    bool copy(const Norvander::JSON::Pointer &from, const Norvander::JSON::Pointer &path)
    {
        return patched().copy(from, path);
    }
    bool test(const Norvander::JSON::Pointer &path, const Norvander::JSON::Value &value) const
    {
        return document().test(path, value);
    }
    bool apply(const Norvander::JSON::Patch::Operation &operation) { return patched().apply(operation); }
    bool patch(const Norvander::JSON::Patch &patch) { return patched().patch(patch); }
    /// Takes back every recorded edit, newest first.
    const Norvander::JSON::Value &revert();

    /// Keeps only the text, unless an edit waits to be undone (the undo list refers to the tree). True when the
    /// tree went; the owner lets go of what it held of it first.
    bool compact();
    /// Whether `compact` would keep only the text.
    bool compactable() const { return _compact || (!_edited && _document.type() == fjson_type_object); }
    bool compacted() const { return _compact; }
    /// The text while compacted.
    std::string_view text() const { return {_text.get(), _size}; }

private:
    Norvander::JSON::Patched &patched() const;

    Owner *_owner;
    mutable Norvander::JSON::Value _document;
    /// Made with the first edit.
    mutable std::unique_ptr<Norvander::JSON::Patched> _patched;
    /// The text, exactly as long as it is, while compacted.
    mutable std::unique_ptr<char[]> _text;
    mutable uint32_t _size = 0;
    mutable bool _compact = false;
    /// An edit was recorded since the last revert.
    mutable bool _edited = false;
};

} // namespace Email
