#pragma once
#include <cstddef>
#include <string>

namespace Norvander::Mime
{

class DkimKey;

/// The RSA signature of data as base64 in pieces joined by blanks: the first `first` characters, then 74 each,
/// so that a word wrapper folds b= data within 78 characters.
class PartialSignature
{
public:
    PartialSignature(const DkimKey &key, const std::string &data, size_t first);
    virtual ~PartialSignature() = default;
    const std::string &text() const { return _text; }

    /// The pieces of a base64 text of that layout.
    static std::string pieces(const std::string &base64, size_t first);

private:
    std::string _text;
};

} // namespace Norvander::Mime
