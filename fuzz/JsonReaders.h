#pragma once

// The readers that texts from outside go through, each taking one whole input the way
// a stranger could send it. Every one either reads the text or refuses it with an
// exception, which it swallows: what must never happen is a crash, a hang or
// undefined behaviour. The fuzz targets (fuzz/) and the replay of the regression
// inputs (tests/regressions/json/) both run them.
#include <string>

namespace vexo {
namespace serialization {
namespace fuzz {

// The first line names what the rest is read as:
//   "WorkerData"                   the worker records as an HFE posts them (an array)
//   "WorkerDataProxy", "SaveConfig", "DoHfeHealthCheck"
//                                  the arguments of that remote call (a direct read)
//   a registered type name         that record or enumeration through the registry's
//                                  variant reader
// An input without a line break is read as worker records.
void readRecord(std::string const& input);

// A variant object at the root; what was read is written again, and what was written
// must read back (abort otherwise).
void readVariant(std::string const& input);

// A change set: the configuration record that carries one on its own, and the
// entity-change filter that carries one in the pointer frame.
void readChangeSet(std::string const& input);

// A reply envelope with no data, with a bool and with the configuration.
void readEnvelope(std::string const& input);

} // namespace fuzz
} // namespace serialization
} // namespace vexo
