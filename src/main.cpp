/*
 * Entry point; run_host runs the host and never returns.
 */
#include "src/startup.h"

int main(int argc, char** argv) { quenmar::run_host(argc, argv); }
