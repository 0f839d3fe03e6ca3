/*
 * Copies an account's fields as one set and passes saving and removal on to the store that holds
 * it. attachTo() sets the link to the store and detach() clears it; outside that span saving and
 * removal throw StateError. A code key is kept beside the fields and cleared when assign()
 * replaces them.
 */
#include "collections/OTPCollection.h"

#include "collections/RecordStore.h"
#include "common/Errors.h"
#include "otp/RecordCodeKey.h"

namespace pendrel {

std::shared_ptr<OTPCollection> OTPCollection::create(Fields fields)
{
    return std::make_shared<OTPCollection>(std::move(fields));
}

OTPCollection::OTPCollection(Fields fields)
{
    assign(fields);
}

OTPCollection::~OTPCollection() = default;

OTPCollectionFields OTPCollection::fields() const
{
    Fields values;
    // Assigns through tuples of references, so a field added to tie() is copied here as well.
    Fields::tie(values) = Fields::tie(*this);
    return values;
}

void OTPCollection::assign(const Fields &fields)
{
    Fields::tie(*this) = Fields::tie(fields);
    // The old secret leaves memory now rather than at the next code.
    if (_codeKey)
        _codeKey->clear();
}

RecordCodeKey &OTPCollection::codeKey() const
{
    if (!_codeKey)
        _codeKey = std::make_unique<RecordCodeKey>();
    return *_codeKey;
}

void OTPCollection::save()
{
    if (!_store)
        throw StateError(QStringLiteral("This account is not stored, so it cannot be saved."));
    // shared_from_this() needs a record owned by a shared_ptr, as create() makes it; otherwise it
    // throws.
    _store->put(_key, shared_from_this());
}

void OTPCollection::saveSoon(SaveDone done)
{
    if (!_store)
        throw StateError(QStringLiteral("This account is not stored, so it cannot be saved."));
    _store->putSoon(_key, shared_from_this(), std::move(done));
}

void OTPCollection::remove()
{
    if (!_store)
        throw StateError(QStringLiteral("This account is not stored, so it cannot be removed."));
    _store->remove(_key);
}

void OTPCollection::attachTo(RecordStore &store, RecordKey key)
{
    _store = &store;
    _key = std::move(key);
}

void OTPCollection::detach()
{
    _store = nullptr;
    _key = 0;
}

} // namespace pendrel
