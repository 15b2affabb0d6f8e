// How many threads may share one large piece of work: the encoding of a long
// str, the writing of a large element. At most half the processor's threads,
// since such work is bound by memory well before that, and at most what the
// environment variable TARNWICK_THREADS allows (the caller's thread counted:
// 1 keeps all of it on the caller's thread). Both are read once.
#pragma once

namespace tarnwick {

// The threads that may share one piece of work, the caller's included: at
// least 1, at most most.
unsigned threadsForSharedWork(unsigned most) noexcept;

}  // namespace tarnwick
