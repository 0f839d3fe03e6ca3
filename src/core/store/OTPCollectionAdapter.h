#pragma once
// The record codec of account records in the store's data file, typeId 0
// (type code 32). Layout: one byte with the number of fields N, then N pairs
// of a field number byte and a typed value. The writer writes all eleven
// fields, numbers 0 to 10 in order; the reader takes the pairs in any order.

#include "store/RecordAdapter.h"

namespace pendrel {

class OTPCollectionAdapter final : public RecordAdapter {
public:
    int typeId() const override { return 0; }

    // Missing fields (or fields holding none) read as: otpType "totp",
    // periodSeconds 0, currentCounter 0, issuerName "", isActive false,
    // createdAt none. A missing accountName, otpValue, otpLength, secretKey
    // or algorithm, or any field holding a value of the wrong kind, throws
    // FormatError. A later pair for the same number replaces an earlier one;
    // numbers above 10 are read and dropped.
    OTPCollectionPtr read(BinaryReader &reader) const override;
    void check(BinaryReader &reader) const override;

    void write(BinaryWriter &writer, const OTPCollection &record) const override;
};

} // namespace pendrel
