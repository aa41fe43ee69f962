#include "email/message.h"
#include "log/writer.h"

// Email::Message::log() in a comment is no definition, nor is "Email::Message::log()" in a string.
const char *const text = "Email::Message::log()";

void Log::Writer::write() {}

void Email::Message::log() const {}
