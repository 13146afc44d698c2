#include "settings/ui/BoardApplication.h"

int main(int argc, char** argv) {
    return RunProgram(argc, argv);
}
