// The parts of the operating-system layer (system.h) that are the same on every system: failures
// made from the system's error numbers.
#include "system.h"

#include <utility>

namespace pairfold {

FileError file_error(int error) { return {file_error_kind(error), error}; }

Failure file_failure(int error) { return Failure::file(file_error(error)); }

Failure file_failure(int error, std::string file) { return Failure::file(file_error(error), std::move(file)); }

std::string file_error_text(int error) { return file_error_text(file_error(error)); }

Failure sharing_violation(std::string file) { return file_failure(sharing_violation_error, std::move(file)); }

}  // namespace pairfold
