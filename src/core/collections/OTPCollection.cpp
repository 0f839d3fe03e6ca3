#include "collections/OTPCollection.h"

#include "collections/RecordStore.h"
#include "common/Errors.h"

namespace pendrel {

std::shared_ptr<OTPCollection> OTPCollection::create(Fields fields)
{
    return std::make_shared<OTPCollection>(std::move(fields));
}

OTPCollection::OTPCollection(Fields fields)
    : otpType(std::move(fields.otpType)),
      accountName(std::move(fields.accountName)),
      otpValue(std::move(fields.otpValue)),
      periodSeconds(fields.periodSeconds),
      currentCounter(fields.currentCounter),
      otpLength(fields.otpLength),
      secretKey(std::move(fields.secretKey)),
      algorithm(std::move(fields.algorithm)),
      issuerName(std::move(fields.issuerName)),
      isActive(fields.isActive),
      createdAt(fields.createdAt)
{
}

void OTPCollection::save()
{
    if (!_store)
        throw StateError(QStringLiteral("This account is not stored, so it cannot be saved."));
    _store->put(*_key, shared_from_this());
}

void OTPCollection::remove()
{
    if (!_store)
        throw StateError(QStringLiteral("This account is not stored, so it cannot be removed."));
    _store->remove(*_key);
}

void OTPCollection::attachTo(RecordStore &store, qint64 key)
{
    _store = &store;
    _key = key;
}

void OTPCollection::detach()
{
    _store = nullptr;
    _key.reset();
}

} // namespace pendrel
