// What a domain group's members need until their classes land: the validator records that it was made.
#include "status/deliverable.h"
#include "status/doubles/journal.h"
#include "status/domain.h"
#include "status/domaingroup.h"
#include "status/root.h"
#include "status/validator.h"

namespace Status
{

// The validator records that it was made and gives the message up when the worker job is dropped.
Validator::Validator(Root *root, DomainGroup *group, const Email::Deliverable &deliverable, bool flag)
    : _root(root), _group(group), _deliverable(deliverable), _flag(flag)
{
    Doubles::record(std::string("validator(message") + (flag ? ", proceed)" : ")"));
}

Validator::~Validator() = default;
void Validator::process(Threads::Context *) {}
void Validator::onSuccess(const Email::Loader *) {}
void Validator::onFailure(const Email::Loader *, Result::State, Result::Internal, const char *) {}
void Validator::onReschedule(const Email::Loader *, long) {}
void Validator::report()
{
    delete this;
}

} // namespace Status
