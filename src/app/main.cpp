// tyxplay: plays one demo file with its launcher dialog.
//
//   tyxplay [demo-file]   (default "demo.tyx" in the working directory)
//   tyxplay --help
//   tyxplay --classes     (the classes this player reads from demo files)

#include <cstdio>
#include <cstring>

#include "app/Entry.h"
#include "app/Quorla.h"
#include "core/Factory.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--classes") == 0) {
        for (const auto& name : tyx::core::Factory::instance().registeredClasses()) std::printf("%s\n", name.c_str());
        return 0;
    }
    if (argc > 2 || (argc == 2 && argv[1][0] == '-' && std::strcmp(argv[1], "--help") != 0)) {
        std::fprintf(stderr, "usage: tyxplay [demo-file]\n");
        return 2;
    }
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::printf("usage: tyxplay [demo-file]\n"
                    "Plays a demo file (default \"%s\"); the log goes to \"demo.log\".\n"
                    "  --classes  list the classes this player reads from demo files\n",
                    tyx::app::Quorla::defaultDemoPath);
        return 0;
    }
    return tyx::app::runPlayer(argc == 2 ? argv[1] : tyx::app::Quorla::defaultDemoPath);
}
