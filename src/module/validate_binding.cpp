#include "module/bindings.hpp"
#include "validate/validator.hpp"

namespace tarnwick {

void registerValidate(py::module_& module) {
    // The vector of std::string becomes list[str], each message decoded as strict UTF-8.
    module.def(
        "validate", [](const std::string& xml) { return validateXml(xml.data(), xml.size()); }, py::arg("xml"),
        "Check well-formedness of an XML string.");
}

}  // namespace tarnwick
