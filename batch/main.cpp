#include <cstdio>

#include "batch/Batch.h"

int main(int argc, char** argv) { return pavio::batch::RunBatch(argc, argv, stdout, stderr); }
