#include "tessarin/openssl.h"

namespace Tessarin::Internal
{

namespace
{

/// `base` followed by each letter from `first` down to `last`, then `base` itself.
void series(std::vector<std::string> &names, const std::string &base, char first, char last)
{
    for (char letter = first; letter >= last; --letter)
        names.push_back(base + letter);
    names.push_back(base);
}

Norvander::Dynamic::Library open(const std::vector<std::string> &candidates, const char *&name)
{
    // An empty candidate list; the default constructor would open the running program instead.
    Norvander::Dynamic::Library library(static_cast<const char **>(nullptr));
    for (const std::string &candidate : candidates)
    {
        // Each attempt replaces the last, so a failure keeps the loader's report of the final try.
        name = candidate.c_str();
        library = Norvander::Dynamic::Library(name);
        if (library.valid()) break;
    }
    return library;
}

} // namespace

const std::vector<std::string> &OpenSSL::candidates()
{
    static const std::vector<std::string> names = []
    {
        // OpenSSL 3 comes right after the development link: a production host has only libssl.so.3.
        std::vector<std::string> names{"libssl.so", "libssl.so.3", "libssl.so.1", "libssl.so.1.1"};
        series(names, "libssl.so.1.1.1", 's', 'a');
        series(names, "libssl.so.1.1.0", 'j', 'a');
        names.push_back("libssl.so.1.0");
        series(names, "libssl.so.1.0.2", 'r', 'a');
        series(names, "libssl.so.1.0.1", 'v', 'e');
        names.push_back("libssl.so.1.0.0");
        return names;
    }();
    return names;
}

const OpenSSL &OpenSSL::instance()
{
    static const OpenSSL openssl(candidates());
    return openssl;
}

OpenSSL::OpenSSL(const std::vector<std::string> &candidates)
    : _library(open(candidates, _name)), md5(_library, "MD5"), sha1(_library, "SHA1"), sha256(_library, "SHA256"),
      sha512(_library, "SHA512"), bioNew(_library, "BIO_new"), bioNewMemBuf(_library, "BIO_new_mem_buf"),
      bioFBase64(_library, "BIO_f_base64"), bioSMem(_library, "BIO_s_mem"), bioSetFlags(_library, "BIO_set_flags"),
      bioPush(_library, "BIO_push"), bioWrite(_library, "BIO_write"), bioRead(_library, "BIO_read"),
      bioTestFlags(_library, "BIO_test_flags"), bioFreeAll(_library, "BIO_free_all"), bioCtrl(_library, "BIO_ctrl")
{
}

} // namespace Tessarin::Internal
