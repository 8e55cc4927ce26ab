// The threading kit under the names the file formats have read it by, with
// the text splitting they use beside it. New code includes parallel/Threads.h
// and textio/TextSplit.h and names pavio::parallel.
#pragma once

#include "parallel/Threads.h"
#include "textio/TextSplit.h"

namespace pavio::textio {

using parallel::BackgroundTask;
using parallel::ForEachChunk;
using parallel::ParallelSlots;
using parallel::RunSlots;

}  // namespace pavio::textio
