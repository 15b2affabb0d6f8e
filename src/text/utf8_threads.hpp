// The UTF-8 form of a long text, encoded by several threads.
//
// Encoding a wide str that is mostly ASCII runs at about 8 GB/s of code
// units on one thread, and more slowly from memory than from its cache. The
// text is cut into pieces, which the threads take in turn: each counts the
// bytes of its piece's form, learns where that form starts once the pieces
// before it are counted, and encodes it there, side by side with the others.
// The form is the one encodeUtf8 gives, byte for byte.
#pragma once

#include <cstddef>

#include "text/utf8.hpp"

namespace tarnwick {

// As encodeUtf8 (out has room for mostUtf8BytesOf(count, unitBytes) bytes),
// shared with helper threads when the text is long and the processor has
// threads to spare. Helpers that cannot be started leave their pieces to the
// calling thread, which alone asks whether its caller wants the pass to stop
// (runtime/interruption.hpp); when it is stopped, the helpers are waited for
// before the exception leaves.
Utf8Encoding encodeUtf8OnThreads(const void* units, std::size_t count, unsigned unitBytes, char* out);

// Texts of at least this many bytes of code units are shared. On a virtual
// machine a new thread may start running only some hundred microseconds
// after it was made (its processor is woken by the host), about as long as
// encoding a few megabytes takes on one.
inline constexpr std::size_t kSharedEncodingFromBytes = std::size_t{8} << 20;

}  // namespace tarnwick
