#include "plugin/object.h"

#include <stdexcept>

namespace Plugin
{

Object::Object(const std::string &path)
    : Opened(path), contextInitialize(_library, "ks_context_initialize"),
      contextCleanup(_library, "ks_context_cleanup"), inConnect(_library, "ks_smtp_in_connect"),
      inSecure(_library, "ks_smtp_in_secure"), inMailFrom(_library, "ks_smtp_in_mailfrom"),
      inRcptTo(_library, "ks_smtp_in_rcptto"), inData(_library, "ks_smtp_in_data"),
      inMessage(_library, "ks_smtp_in_message"), inClose(_library, "ks_smtp_in_close"),
      inAuthenticate(_library, "ks_smtp_in_authenticate"), outData(_library, "ks_smtp_out_data"),
      outSent(_library, "ks_smtp_out_sent")
{
    // a plugin that fails here is never cleaned up: the destructor does not run for it
    if (!_library.valid()) throw std::runtime_error("Failed to open plugin " + _path + "(" + _library.error() + ")");
    Hook<int()> version(_library, "ks_version");
    if (!version.valid()) throw std::runtime_error("Failed to locate function ks_version in plugin " + _path);
    if (version() != 8) throw std::runtime_error("Incorrect API version for plugin " + _path);
    Hook<void()> initialize(_library, "ks_initialize");
    if (initialize.valid()) initialize();
}

Object::Object(Object &&other) noexcept
    : Opened(std::move(other)), contextInitialize(std::move(other.contextInitialize)),
      contextCleanup(std::move(other.contextCleanup)), inConnect(std::move(other.inConnect)),
      inSecure(std::move(other.inSecure)), inMailFrom(std::move(other.inMailFrom)), inRcptTo(std::move(other.inRcptTo)),
      inData(std::move(other.inData)), inMessage(std::move(other.inMessage)), inClose(std::move(other.inClose)),
      inAuthenticate(std::move(other.inAuthenticate)), outData(std::move(other.outData)),
      outSent(std::move(other.outSent)), _moved(other._moved)
{
    other._moved = true;
}

Object::~Object()
{
    if (_moved || !_library.valid()) return;
    Hook<void()> cleanup(_library, "ks_cleanup");
    if (cleanup.valid()) cleanup();
}

} // namespace Plugin
