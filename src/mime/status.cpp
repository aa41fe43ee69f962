#include "mime/status.h"

#include "mime/arcstatus.h"

namespace Norvander::Mime
{

namespace
{
// Shared by the signature and the chain outcomes, which compare by pointer; arrays keep both constant-initialised.
constexpr char failText[] = "fail";
constexpr char passText[] = "pass";
constexpr char noneText[] = "none";
} // namespace

const char *const Status::fail = failText;
const char *const Status::temperror = "temperror";
const char *const Status::permerror = "permerror";
const char *const Status::pass = passText;
const char *const Status::none = noneText;
const char *const Status::policy = "policy";

const char *const cvpass = passText;
const char *const cvfail = failText;
const char *const cvnone = noneText;

} // namespace Norvander::Mime
