// Any bytes read as a stream of object records must end in objects or in a
// FactoryException: never a crash, a leak or an unbounded allocation.
#include <cstdint>
#include <sstream>
#include <string>

#include "core/Factory.h"
#include "core/Ref.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& factory = tyx::core::Factory::instance();
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    factory.clearLinker();
    try {
        while (in.peek() != std::char_traits<char>::eof()) tyx::core::Ref<tyx::core::Object> object(factory.readFromStream(in));
        factory.link();
    } catch (const tyx::core::FactoryException&) {
        factory.clearLinker();
    }
    return 0;
}
