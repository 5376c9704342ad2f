#pragma once

// One filled record per registry key: every member holds a value other than its
// default, every optional member holds a value, every list and map has entries.

#include <QVariant>

#include <string>

namespace recordtest {

// The filled record of `key` in a variant; an invalid variant for a key that
// has no sample.
QVariant sampleOf(const std::string& key);

// Keys of records that carry secrets (passwords, hashes, tokens): their texts
// are compared without being shown.
bool carriesSecrets(const std::string& key);

} // namespace recordtest
