#pragma once
#include <memory>

struct crypt_data;

namespace Norvander::Auth
{

/// libcrypt's reentrant hashing with a work area of its own, so engines of several threads never share state.
class Crypt
{
public:
    Crypt();
    Crypt(const Crypt &) = delete;
    Crypt &operator=(const Crypt &) = delete;
    ~Crypt();

    /**
     * Whether hashing the password with the setting (null for the library's
     * default) reproduces the stored hash. A failing hash never matches, which
     * keeps locked accounts ("!..." or "*") closed.
     */
    bool matches(const char *password, const char *setting, const char *stored);

private:
    std::unique_ptr<crypt_data> _data;
};

} // namespace Norvander::Auth
