#pragma once
// One one-time-password account: the settings the user gave, the last code
// computed for it and whether that code is on show. Records are shared, never
// copied: the store holds them as std::shared_ptr and every screen changes the
// very objects the store hands out, then calls save().

#include "collections/RecordKey.h"
#include "collections/RecordStore.h"
#include "time/DateTime.h"

#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <tuple>

namespace pendrel {

class RecordCodeKey;

// The construction arguments of OTPCollection, each with its default; use
// designated initialisers, e.g. OTPCollection::create({.accountName = name}).
struct OTPCollectionFields {
    QString otpType = QStringLiteral("totp");
    QString accountName{};
    QString otpValue{};
    qint64 periodSeconds = 30;
    qint64 currentCounter = 0;
    qint64 otpLength = 6;
    QString secretKey{};
    QString algorithm = QStringLiteral("SHA1");
    QString issuerName{};
    bool isActive = true;
    std::optional<DateTime> createdAt{};

    // References to the eleven fields of `record`, which is either a fields
    // value or an OTPCollection (both use the same names), in the order above:
    // the one place that lists them, for code that copies or encodes them all
    // alike. The store's codec numbers the fields 0 to 10 in this order.
    template <typename Record> static auto tie(Record &record)
    {
        return std::tie(record.otpType, record.accountName, record.otpValue, record.periodSeconds,
                        record.currentCounter, record.otpLength, record.secretKey, record.algorithm,
                        record.issuerName, record.isActive, record.createdAt);
    }
};

class OTPCollection : public std::enable_shared_from_this<OTPCollection> {
public:
    using Fields = OTPCollectionFields;

    static std::shared_ptr<OTPCollection> create(Fields fields = {});

    // A new detached record from one JSON object of a backup payload.
    // Throws FormatError or RangeError for values it cannot take, texts
    // longer than their limits in TextLimits.h included.
    static std::shared_ptr<OTPCollection> fromJson(const nlohmann::json &object);

    explicit OTPCollection(Fields fields = {});
    ~OTPCollection();
    OTPCollection(const OTPCollection &) = delete;
    OTPCollection &operator=(const OTPCollection &) = delete;

    // The exchange form, keys in their fixed order; draws a new identifier on every call.
    nlohmann::ordered_json toJson() const;

    // The present values of the fields, and setting all of them at once.
    // assign() also drops the kept code key.
    Fields fields() const;
    void assign(const Fields &fields);

    // The HMAC key of the record's codes, which generateOTPBasedOnCollection
    // keeps here between codes; it checks the key against the fields at each
    // code, so writing the fields directly is safe.
    RecordCodeKey &codeKey() const;

    // Writes the present fields back under the record's key. Throws
    // StateError when the record is in no store.
    void save();

    // Begins a save that is not awaited: the saves begun in one event-loop
    // turn are written together, and `done` gets this one's outcome from the
    // event loop afterwards. A record that has left its store by then has
    // nothing to save, which counts as saved. Throws StateError when the
    // record is in no store.
    void saveSoon(SaveDone done);

    // Removes the record's key from its store; the record is detached afterwards.
    // Throws StateError when the record is in no store.
    void remove();

    std::optional<RecordKey> key() const
    {
        if (!_store)
            return std::nullopt;
        return _key;
    }
    RecordStore *store() const { return _store; }
    bool isStored() const { return _store != nullptr; }

    // Called by the store that takes or releases the record.
    void attachTo(RecordStore &store, RecordKey key);
    void detach();

    QString otpType;
    QString accountName;
    QString otpValue;
    qint64 periodSeconds;
    qint64 currentCounter;
    qint64 otpLength;
    QString secretKey;
    QString algorithm;
    QString issuerName;
    bool isActive;
    std::optional<DateTime> createdAt;

private:
    RecordStore *_store = nullptr;
    // Meaningful only while stored: a flag of its own would cost every
    // record eight bytes more.
    RecordKey _key = 0;
    mutable std::unique_ptr<RecordCodeKey> _codeKey;
};

using OTPCollectionPtr = std::shared_ptr<OTPCollection>;

} // namespace pendrel
