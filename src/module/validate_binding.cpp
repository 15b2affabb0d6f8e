#include "module/bindings.hpp"
#include "module/unlocked.hpp"
#include "validate/validator.hpp"

namespace tarnwick {

void registerValidate(py::module_& module) {
    // The vector of std::string becomes list[str], each message decoded as strict UTF-8.
    module.def(
        "validate",
        [](const XmlText& xml) {
            const std::string_view text = xml.bytes();
            return withoutLock([&] { return validateXml(text.data(), text.size()); });
        },
        py::arg("xml"), "Check well-formedness of an XML string.");
}

}  // namespace tarnwick
