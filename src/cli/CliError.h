#pragma once
// A failure the user can act on: one line on standard error, exit status 1.

#include "common/Errors.h"

namespace pendrel::cli {

// The exit statuses of pendrel-cli.
inline constexpr int exitSuccess = 0;
inline constexpr int exitFailure = 1;
inline constexpr int exitUsage = 2;

class CliError : public PendrelError {
public:
    using PendrelError::PendrelError;
};

} // namespace pendrel::cli
