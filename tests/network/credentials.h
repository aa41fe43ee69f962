#pragma once
// A self-signed certificate and key for "localhost", made with the openssl tool
// once per binary in a temporary directory that goes with the binary.
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace Testing
{

class Credentials
{
public:
    static const Credentials &get()
    {
        static Credentials credentials;
        return credentials;
    }
    std::string directory, certificate, key;

private:
    Credentials()
    {
        char dir[] = "/tmp/kestrom-network-tls-XXXXXX";
        if (!mkdtemp(dir)) throw std::runtime_error("mkdtemp failed");
        directory = dir;
        certificate = directory + "/cert.pem";
        key = directory + "/key.pem";
        std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=localhost -days 2 -keyout " + key +
                              " -out " + certificate + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl req failed");
    }
    ~Credentials()
    {
        if (std::system(("rm -rf " + directory).c_str()) != 0) return;
    }
};

} // namespace Testing
