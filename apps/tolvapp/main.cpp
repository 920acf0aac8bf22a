// The console solver: tolvapp PATH [-nsteps N]
//
// PATH is a case's base path (".xmp" is appended) or a path ending in ".xmp"
// or ".xq". N > 0 ends the run after N status reports. Exit status: 0 when the
// time loop returned, 1 when the job failed, 2 for a bad command line, 130
// after an interrupt (Ctrl-C).

#include "domain/Exception.h"
#include "mpm/Tolva.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <string>

namespace {

int Usage(const char* program)
{
    std::cerr << "Usage: " << program << " PATH [-nsteps N]\n"
              << "  PATH       the case: its base path, or a path ending in \".xmp\" or \".xq\"\n"
              << "  -nsteps N  end the run after N status reports (N > 0)\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    const char* program = argc > 0 ? argv[0] : "tolvapp";
    if (argc != 2 && argc != 4)
        return Usage(program);
    if (argv[1][0] == '-' && argv[1][1] != '\0')
        return Usage(program);
    int steps = 0;
    if (argc == 4) {
        if (std::strcmp(argv[2], "-nsteps") != 0)
            return Usage(program);
        char* end = nullptr;
        errno = 0;
        const long n = std::strtol(argv[3], &end, 10);
        if (end == argv[3] || *end != '\0' || errno == ERANGE || n < -2147483647L || n > 2147483647L)
            return Usage(program);
        steps = n > 0 ? static_cast<int>(n) : 0;
    }

    CTOLVAPP job;
    job.TestSteps = steps;
    try {
        job.run(argv[1]);
    } catch (const CException& e) {
        std::cout << std::endl;
        std::cerr << "*** Error *** " << e.Message << " (" << e.SourceFile << " line " << e.Line << ")" << std::endl;
        return 1;
    } catch (const std::bad_alloc&) {
        std::cerr << "*** Error *** Memory exhausted !" << std::endl;
        return 1;
    }
    if (job.Status != CTOLVAPP::StatusOk) {
        std::cout << std::endl;
        return 1;
    }
    return job.Interrupted ? 130 : 0;
}
