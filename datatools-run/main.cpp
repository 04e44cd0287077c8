// datatools-run - run mkarray or resstamp as a build step, with the exit
// status build tools expect.
#include "datatools-run/step.hpp"

int main(int argc, char** argv)
{
    return run_build_step(argc, argv);
}
