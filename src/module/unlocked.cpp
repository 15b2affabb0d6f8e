#include "module/unlocked.hpp"

namespace tarnwick {
namespace {

unsigned long mainThread = 0;

}  // namespace

void rememberMainThread() {
    // The module may be imported on another thread, so ask threading which
    // thread is the main one rather than taking the current one.
    pybind11::object main = pybind11::module_::import("threading").attr("main_thread")();
    mainThread = main.attr("ident").cast<unsigned long>();
}

bool onMainThread() { return PyThread_get_thread_ident() == mainThread; }

}  // namespace tarnwick
