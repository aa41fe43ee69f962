#pragma once
#include "foundation/json/value.h"

#include <cstddef>
#include <string>
#include <vector>

namespace Norvander::JSON
{

/// A location inside a document as a list of reference tokens; the empty list is the whole document.
class Pointer
{
public:
    /// One reference token with its escapes decoded.
    class Part
    {
    public:
        /// `text` points at the opening "/", which `size` counts; throws "Invalid JSON pointer" otherwise.
        Part(const char *text, size_t size);
        /// A token taken as it stands, no escapes decoded.
        explicit Part(std::string token) : _token(std::move(token)) {}
        virtual ~Part() = default;

        const std::string &token() const { return _token; }
        /// Replaces every `search` left to right, resuming after the inserted text.
        void replace(const char *search, size_t searchSize, const char *with, size_t withSize);
        /// The token as an array index, or -1 ("-", leading zeros, signs and overflow included).
        int index() const;
        bool end() const { return _token == "-"; }
        /// One level deep: the member or element named by the token, shared, or null.
        Value apply(const Value &container) const;
        bool match(const Value &container) const;
        /// The container kind this token indexes into: array for "-" or an index, else object.
        fjson_type container() const { return end() || index() >= 0 ? fjson_type_array : fjson_type_object; }

        bool operator==(const Part &other) const { return _token == other._token; }

    private:
        std::string _token;
    };

    Pointer() = default;
    /// Throws std::runtime_error "Invalid JSON pointer" for non-empty text not starting with "/".
    Pointer(const char *text, size_t size);
    explicit Pointer(const char *text);
    explicit Pointer(const std::string &text) : Pointer(text.data(), text.size()) {}
    explicit Pointer(std::vector<Part> parts) : _parts(std::move(parts)) {}
    virtual ~Pointer() = default;

    const std::vector<Part> &parts() const { return _parts; }
    bool empty() const { return _parts.empty(); }
    /// All tokens but the last (the empty pointer for the empty pointer).
    Pointer parent() const;
    /// Whether this pointer is a proper prefix of `other`, token by token.
    bool prefixes(const Pointer &other) const;

    /// Whether an add at this pointer would store a value in `document`.
    bool addable(const Value &document) const;

    /// The value at the pointer, shared, or null.
    Value apply(const Value &document) const;
    /// Whether the location exists (a member or element holding null exists).
    bool match(const Value &document) const;

private:
    std::vector<Part> _parts;
};

} // namespace Norvander::JSON
