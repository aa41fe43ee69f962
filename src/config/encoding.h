#pragma once
#include <string>

namespace Config
{

/// A content encoding: "identity" (also the empty text) or "gzip", any letter case; else "unknown encoding " + text.
class Encoding
{
public:
    explicit Encoding(const std::string &text);
    virtual ~Encoding() = default;

    bool gzip() const { return _gzip; }
    bool identity() const { return !_gzip; }

private:
    bool _gzip = false;
};

} // namespace Config
