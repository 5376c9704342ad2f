#pragma once

namespace ioc {

// No caching: every resolution of the binding runs its inject step.
struct NoScope {};

// One instance per injector that stands for this scope, kept in its scope cache.
struct SingletonScope {};

} // namespace ioc
