// The private entry point of fault-injection builds, through which the tests
// make the core's allocations fail under a Python call: the binding layer
// (Elements, lists, dicts, str, the helpers) then meets every failure the
// core can raise, on the way in and on the way out. Release builds register
// nothing here.
#include "memory/allocation_faults.hpp"
#include "module/bindings.hpp"

namespace tarnwick {

#ifdef TARNWICK_FAULT_INJECTION

namespace {

namespace faults = allocation_faults;

// Calls call() with the n-th allocation of the core made on this thread
// failing (and, when persistent, every later one too); returns its result
// and the number of allocations made to fail, or lets its exception pass.
// The plan ends before anything is converted, so only the call meets it.
py::tuple withFailingAllocation(std::uint64_t n, const py::object& call, bool persistent) {
    faults::Plan plan;
    plan.failAt = n;
    plan.persistent = persistent;
    PyObject* result = nullptr;
    faults::Outcome outcome;
    {
        faults::ArmedPlan armed(plan);
        result = PyObject_CallNoArgs(call.ptr());
        outcome = armed.finish();
    }
    if (result == nullptr) throw py::error_already_set();
    return py::make_tuple(py::reinterpret_steal<py::object>(result), outcome.failed);
}

}  // namespace

void registerFaultInjection(py::module_& module) {
    module.def("_with_failing_allocation", &withFailingAllocation, py::arg("n"), py::arg("call"),
               py::arg("persistent") = false,
               "Call call() with the n-th allocation of the core failing (every later one too when persistent); "
               "return its result and the number of allocations made to fail.");
}

#else

void registerFaultInjection(py::module_&) {}

#endif

}  // namespace tarnwick
