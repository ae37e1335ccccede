#include "app/ZorvaneProgram.h"

int main(int argc, char* argv[])
{
    return ZorvaneProgram::run(argc, argv);
}
