// tyx-inspect: looks into demo files and into what this build can read.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/Factory.h"
#include "core/Ref.h"

namespace {

void printUsage(std::FILE* to) {
    std::fputs("usage: tyx-inspect --classes\n"
               "       tyx-inspect --help\n"
               "\n"
               "  --classes  list every class this build can read from a demo file\n",
               to);
}

// Lists the registered classes, making one object of each to prove that its
// creator is linked in and makes the class it claims.
int listClasses() {
    auto& factory = tyx::core::Factory::instance();
    int failures = 0;
    for (const std::string& name : factory.registeredClasses()) {
        tyx::core::Ref<tyx::core::Object> object(factory.create(name));
        const bool ok = object && factory.classNameOf(*object) == name;
        std::printf("%s%s\n", name.c_str(), ok ? "" : "  (creator broken)");
        failures += ok ? 0 : 1;
    }
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--classes") == 0) return listClasses();
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        printUsage(stdout);
        return 0;
    }
    printUsage(stderr);
    return 2;
}
