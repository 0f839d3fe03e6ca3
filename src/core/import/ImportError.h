#pragma once
// The failure of an import reader: input that is not in the form its reader
// takes, with a message that says what is wrong and can be shown as it is.

#include "common/Errors.h"

namespace pendrel {

class ImportError : public PendrelError {
public:
    using PendrelError::PendrelError;
};

} // namespace pendrel
