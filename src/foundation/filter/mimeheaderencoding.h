#pragma once

namespace Norvander::Filter
{

/// Where encoded header text will stand: 0 unstructured text, 1 inside a comment, 2 (or anything else) in a phrase.
class MimeHeaderEncoding
{
public:
    explicit MimeHeaderEncoding(int context = 0) : context(context) {}
    virtual ~MimeHeaderEncoding() = default;

    /// The bytes that keep a word from being written plainly.
    const char *specials() const
    {
        switch (context)
        {
        case 0:
            return "";
        case 1:
            return "()\"";
        default:
            return "()<>[]:;@\\,.\"";
        }
    }
    /// The printable bytes that are escaped inside an encoded word.
    const char *escaped() const
    {
        switch (context)
        {
        case 0:
            return "_?=";
        case 1:
            return "_?=()\"";
        default:
            return "_?=~ @#$%^&()-[]{}\\|;:'\"<>,.?";
        }
    }

    int context;
};

} // namespace Norvander::Filter
