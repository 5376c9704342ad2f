// Runs the contract's record registrations at plug-in load.
#include "registry/contract/ContractRegistrations.h"
